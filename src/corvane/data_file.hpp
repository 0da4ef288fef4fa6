#pragma once
// One detector's data: a matrix over retention times (rows) and labels (columns).

#include <cstdint>
#include <filesystem>
#include <optional>
#include <ostream>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "corvane/metadata.hpp"
#include "corvane/typed_array.hpp"

namespace elutra::corvane {

// A requested column label. An integer and a float of the same value find the same
// column but print differently in a CSV header (744 against 744.0).
using Label = std::variant<std::int64_t, double, std::string>;
using LabelList = std::vector<Label>;

[[nodiscard]] std::string label_text(const Label& label);

class DataFile {
public:
    // detector: "UV", "MS", "FID", "TCD", "RID", "CAD", "ELSD" or absent for analog data. Fails with
    // "Wrong argument parameters for DataFile." for another detector or text retention times.
    DataFile(const std::filesystem::path& path, std::optional<std::string> detector, Array xlabels, Array ylabels,
             Matrix data, Metadata metadata);

    std::string name;
    std::optional<std::string> detector;
    Array xlabels;
    Array ylabels;
    Matrix data;
    Metadata metadata;

    // Rows are the traces of the labels in the requested order, columns the retention times.
    [[nodiscard]] Matrix extract_traces() const;
    [[nodiscard]] Matrix extract_traces(const LabelList& labels) const;
    // A single number, or the empty text; any other single text fails with "Invalid type for labels."
    [[nodiscard]] Matrix extract_traces(const Label& label) const;

    // The CSV text: "RT (min)" and the labels, then one line per retention time.
    [[nodiscard]] std::string to_csvstr(const std::optional<LabelList>& labels = std::nullopt,
                                        std::string_view delim = ",") const;
    // Builds the whole text first, then replaces the file in one step, so a failure
    // leaves an existing file untouched.
    void export_csv(const std::filesystem::path& filename, const std::optional<LabelList>& labels = std::nullopt,
                    std::string_view delim = ",") const;

    [[nodiscard]] std::string get_info() const;

private:
    // Column index of every label, failing with "Label {label} not in {name}." for the first missing one.
    [[nodiscard]] std::vector<std::size_t> label_columns(const LabelList& labels) const;
};

std::ostream& operator<<(std::ostream& out, const DataFile& file);

}  // namespace elutra::corvane
