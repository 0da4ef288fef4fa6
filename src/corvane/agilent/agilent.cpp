/*
 * Reads an Agilent .D directory: first the ChemStation files, then the MassHunter profile files
 * when hrms is set, and finally the metadata drawn from the directory and those files.
 * read_metadata first parses the metadata with no data files. When that gives exactly one entry,
 * it does a full read with default options and takes the file names and metadata from it.
 * Otherwise it only lists the names with a data file ending, without reading any file.
 */
#include "corvane/agilent/agilent.hpp"

#include "corvane/agilent/masshunter.hpp"
#include "io/folder_listing.hpp"

namespace elutra::corvane::agilent {
namespace fs = std::filesystem;

bool identify(const std::string& path) {
    // The extension is upper-cased first, so "run.d" matches as well as "run.D".
    return upper_case(path_extension(path)) == ".D";
}

DataDirectory read(const fs::path& path, const ReadOptions& options) {
    auto files = chemstation::parse_allfiles(path, options.prec, options.requested_files);
    if (options.hrms) {
        // High-resolution labels are always whole numbers, and every profile file is read.
        for (auto& file : masshunter::parse_allfiles(path)) {
            files.push_back(std::move(file));
        }
    }
    // The metadata is parsed after both kinds of files have been read, so both are passed to
    // parse_metadata.
    auto metadata = chemstation::parse_metadata(path, files);
    return DataDirectory(path, std::move(files), std::move(metadata));
}

DirectoryMetadata read_metadata(const fs::path& path) {
    auto metadata = chemstation::parse_metadata(path, {});
    // With exactly one entry from the directory alone, the metadata comes from a full read, which
    // also passes the data files to parse_metadata.
    if (metadata.size() == 1) {
        const auto directory = read(path);
        return {all_files(directory), directory.metadata};
    }
    std::vector<std::string> names;
    for (const auto& entry : io::sorted_entries(path)) {
        if (std::string name = entry.filename().string(); chemstation::has_data_file_ending(name)) {
            names.push_back(std::move(name));
        }
    }
    return {std::move(names), std::move(metadata)};
}

}  // namespace elutra::corvane::agilent
