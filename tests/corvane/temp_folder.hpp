/*
 * Ties a scratch directory's lifetime to one object: the constructor creates it, the destructor
 * deletes it recursively, and copying is disabled so two objects never delete the same folder.
 */
#pragma once
// A fresh folder under the system temporary directory, removed with its content.

#include <filesystem>
#include <random>
#include <string>

namespace elutra::corvane::testing {

class TempFolder {
public:
    TempFolder() {
        std::random_device seed;
        // Two random draws make the name; an already existing folder would be reused, not
        // rejected.
        _path = std::filesystem::temp_directory_path() / ("corvane-test-" + std::to_string(seed()) + std::to_string(seed()));
        std::filesystem::create_directories(_path);
    }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    ~TempFolder() {
        // The error_code overload keeps a failed removal from throwing out of the destructor.
        std::error_code ignored;
        std::filesystem::remove_all(_path, ignored);
    }
    [[nodiscard]] const std::filesystem::path& path() const { return _path; }
    [[nodiscard]] std::filesystem::path operator/(const std::string& name) const { return _path / name; }

private:
    std::filesystem::path _path;
};

}  // namespace elutra::corvane::testing
