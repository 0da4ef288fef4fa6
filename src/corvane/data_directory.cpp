/*
 * Builds a directory's indexes from the data files handed in. Each file is wrapped once in a
 * shared read-only pointer, so the same object sits in several containers. Files with a detector
 * go to datafiles, the detector set and by_detector. Files without one go only to analog. Every
 * file is reachable through by_name. Lookups upper-case the requested key and then hand the work
 * to the DataFile found.
 */
#include "corvane/data_directory.hpp"
#include "corvane/directory_metadata.hpp"

#include <algorithm>
#include <cctype>

#include "io/error.hpp"

namespace elutra::corvane {

// Passing each byte as unsigned char keeps bytes above 127 from reaching toupper as negative
// values.
std::string upper_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

std::string lower_case(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

DataDirectory::DataDirectory(const std::filesystem::path& path, std::vector<DataFile> files, Metadata meta)
    : name(path.filename().string()), metadata(std::move(meta)) {
    for (auto& file : files) {
        auto shared = std::make_shared<const DataFile>(std::move(file));
        // Analog files are indexed by name too, so get_file finds them. A later file with the same
        // upper-cased name replaces the earlier entry.
        by_name[upper_case(shared->name)] = shared;
        if (!shared->detector) {
            analog.push_back(shared);
            continue;
        }
        detectors.insert(*shared->detector);
        // The key is the detector name as stored, and get_detector upper-cases its argument.
        // DataFile accepts only the upper-case names, so a request for "uv" finds "UV".
        by_detector[*shared->detector].push_back(shared);
        datafiles.push_back(std::move(shared));
    }
}

const DataFile& DataDirectory::get_file(const std::string& filename) const {
    const auto found = by_name.find(upper_case(filename));
    if (found == by_name.end()) {
        throw KeyError("Data file " + filename + " not found in " + name + ".");
    }
    return *found->second;
}

const std::vector<DataFilePtr>& DataDirectory::get_detector(const std::string& detector) const {
    const auto found = by_detector.find(upper_case(detector));
    if (found == by_detector.end()) {
        throw KeyError("Detector " + detector + " not found in " + name + ".");
    }
    return found->second;
}

Matrix DataDirectory::extract_traces(const std::string& filename, const std::optional<LabelList>& labels) const {
    const auto& file = get_file(filename);
    // Without labels every column comes back in stored order. With labels the traces follow the
    // requested order, and an unknown label fails with a KeyError from the DataFile.
    return labels ? file.extract_traces(*labels) : file.extract_traces();
}

void DataDirectory::export_csv(const std::string& in_filename, const std::filesystem::path& out_filename,
                               const std::optional<LabelList>& labels, std::string_view delim) const {
    get_file(in_filename).export_csv(out_filename, labels, delim);
}

void DataDirectory::list_analog(std::ostream& out) const {
    for (const auto& file : analog) {
        const auto* signal = file->metadata.find("signal");
        // The file's "signal" metadata entry is printed when present; otherwise the generic text
        // "analog data" is printed.
        out << file->name << ": " << (signal ? *signal : std::string("analog data")) << '\n';
    }
    out << '\n';
}

std::string DataDirectory::get_info() const {
    const std::string rule(name.size(), '=');
    std::string out = "\n" + rule + "\n" + name + "\n" + rule + "\n";
    out += "Directory Metadata: " + metadata_summary(metadata) + "\n";
    // Only files with a detector contribute their info; analog files appear in neither this text
    // nor operator<<.
    for (const auto& file : datafiles) {
        out += file->get_info();
    }
    return out + "\n";
}

std::ostream& operator<<(std::ostream& out, const DataDirectory& directory) {
    out << directory.name << ": ";
    for (std::size_t i = 0; i < directory.datafiles.size(); ++i) {
        out << (i > 0 ? " - " : "") << directory.datafiles[i]->name;
    }
    return out;
}

std::vector<DataFilePtr> all_files(const DataDirectory& directory) {
    std::vector<DataFilePtr> files = directory.datafiles;
    // Detector files come first, in delivery order, followed by the analog files.
    files.insert(files.end(), directory.analog.begin(), directory.analog.end());
    return files;
}

}  // namespace elutra::corvane
