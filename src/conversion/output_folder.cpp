/*
 * OutputFolder checks its path once when it is made and creates folders only when create is
 * called, so folders appear only as files are written. list_folder wraps io::sorted_entries and
 * turns a std::filesystem::filesystem_error into an Error that names the folder.
 */
#include "conversion/output_folder.hpp"

#include "io/error.hpp"
#include "io/folder_listing.hpp"

namespace elutra::conversion {
namespace fs = std::filesystem;

OutputFolder::OutputFolder(fs::path path) : _path(std::move(path)) {
    std::error_code error;
    // The error_code overloads do not throw: a path whose state cannot be read counts as absent
    // here, and any problem with it surfaces later in create.
    if (fs::exists(_path, error) && !fs::is_directory(_path, error)) {
        throw ValueError("The output must be a folder, but " + _path.string() + " is a file.");
    }
}

void OutputFolder::create(const fs::path& subfolder) {
    // An empty subfolder stands for the root itself; create_directories makes the root too when it
    // is missing.
    const fs::path folder = subfolder.empty() ? _path : _path / subfolder;
    std::error_code error;
    if (fs::is_directory(folder, error)) {
        return;
    }
    fs::create_directories(folder, error);
    if (error) {
        throw WriteError("Could not create the output folder " + folder.string() + ": " + error.message());
    }
}

std::vector<fs::path> list_folder(const fs::path& folder) {
    try {
        return io::sorted_entries(folder);
    } catch (const fs::filesystem_error& error) {
        throw Error("Could not list the folder " + folder.string() + ": " + error.code().message());
    }
}

}  // namespace elutra::conversion
