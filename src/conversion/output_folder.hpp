#pragma once
// The output folder of a conversion, and folder listings with errors that name the folder.

#include <filesystem>
#include <vector>

namespace elutra::conversion {

// Checked when made, created only with the first file written: a conversion that finds nothing
// to convert leaves no empty folder behind (not even inside a folder picked by mistake).
class OutputFolder {
public:
    // ValueError when the path exists and is not a folder.
    explicit OutputFolder(std::filesystem::path path);

    [[nodiscard]] const std::filesystem::path& path() const { return _path; }
    // Creates the folder (with missing parent folders) and the given subfolder of it, when missing.
    // WriteError naming the folder when that fails.
    void create(const std::filesystem::path& subfolder = {});

private:
    std::filesystem::path _path;
};

// The entries of a folder by name (io::sorted_entries); Error naming the folder when it cannot be
// listed (no permission, a symbolic link loop).
std::vector<std::filesystem::path> list_folder(const std::filesystem::path& folder);

}  // namespace elutra::conversion
