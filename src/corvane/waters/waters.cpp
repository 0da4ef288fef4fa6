/*
 * Reads a Waters .raw directory by merging the MassLynx function files, analog channels and header
 * metadata into one DataDirectory, and can list the directory's files without decoding them when
 * the header holds metadata.
 */
#include "corvane/waters/waters.hpp"

namespace elutra::corvane::waters {
namespace fs = std::filesystem;

bool identify(const std::string& path) {
    return lower_case(path_extension(path)) == ".raw";
}

DataDirectory read(const fs::path& path, const ReadOptions& options) {
    auto files = masslynx::parse_spectrum(path, options.prec, options.requested_files);
    for (auto& file : masslynx::parse_analog(path, options.requested_files)) {
        files.push_back(std::move(file));
    }
    return DataDirectory(path, std::move(files), masslynx::parse_metadata(path));
}

DirectoryMetadata read_metadata(const fs::path& path) {
    auto metadata = masslynx::parse_metadata(path);
    // Size 1 means the header gave only the vendor entry; the file list then comes from a full
    // read, otherwise names are built from the directory listing without decoding any data.
    if (metadata.size() == 1) {
        return {all_files(read(path)), std::move(metadata)};
    }
    std::vector<std::string> names;
    for (const auto& file : masslynx::function_files(path)) {
        names.push_back(file.filename().string());
    }
    if (fs::exists(path / "_CHROMS.INF")) {
        const auto channels = masslynx::parse_chroinf(path / "_CHROMS.INF");
        for (std::size_t i = 1; i <= channels.size(); ++i) {
            names.push_back(masslynx::analog_file_name(i));
        }
    }
    return {std::move(names), std::move(metadata)};
}

}  // namespace elutra::corvane::waters
