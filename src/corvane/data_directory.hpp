#pragma once
// One instrument data directory: its data files, indexed by name and detector.

#include <filesystem>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "corvane/data_file.hpp"
#include "corvane/metadata.hpp"

namespace elutra::corvane {

// Data files are shared, read-only, between the indexes of a directory and its copies.
using DataFilePtr = std::shared_ptr<const DataFile>;

class DataDirectory {
public:
    DataDirectory(const std::filesystem::path& path, std::vector<DataFile> files, Metadata metadata);

    std::string name;
    std::vector<DataFilePtr> datafiles;  // files with a detector, in delivery order
    std::set<std::string> detectors;
    std::map<std::string, DataFilePtr> by_name;  // upper-cased name; a later file replaces an earlier one
    std::map<std::string, std::vector<DataFilePtr>> by_detector;
    std::vector<DataFilePtr> analog;  // files without a detector, in delivery order
    Metadata metadata;

    // The file whose name equals filename without regard to case.
    [[nodiscard]] const DataFile& get_file(const std::string& filename) const;
    // The files of a detector, compared without regard to case.
    [[nodiscard]] const std::vector<DataFilePtr>& get_detector(const std::string& detector) const;

    [[nodiscard]] Matrix extract_traces(const std::string& filename, const std::optional<LabelList>& labels) const;
    void export_csv(const std::string& in_filename, const std::filesystem::path& out_filename,
                    const std::optional<LabelList>& labels = std::nullopt, std::string_view delim = ",") const;

    // One line per analog file, "{name}: {description}", then an empty line.
    void list_analog(std::ostream& out) const;
    [[nodiscard]] std::string get_info() const;
};

// "{name}: FILE1 - FILE2", analog files left out.
std::ostream& operator<<(std::ostream& out, const DataDirectory& directory);

[[nodiscard]] std::string upper_case(std::string text);
[[nodiscard]] std::string lower_case(std::string text);

}  // namespace elutra::corvane
