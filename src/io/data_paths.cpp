/*
 * Gives the folder of the program's data files, <executable folder>/../share/elutra, unless a path
 * has been set to override it, and the user's home folder.
 */
#include "io/data_paths.hpp"

#include <cstdlib>
#include <mutex>
#include <unistd.h>

namespace elutra::io {
namespace fs = std::filesystem;

namespace {

std::mutex& folder_mutex() {
    static std::mutex mutex;
    return mutex;
}

fs::path& override_folder() {
    static fs::path folder;
    return folder;
}

fs::path executable_folder() {
    std::error_code error;
    // The executable is found through /proc/self/exe; if that link can't be read, the current
    // folder is used instead.
    const fs::path exe = fs::read_symlink("/proc/self/exe", error);
    return error ? fs::current_path() : exe.parent_path();
}

}  // namespace

fs::path data_folder() {
    {
        // The override is copied out under the lock; the default path is built after it is
        // released.
        const std::lock_guard lock(folder_mutex());
        if (!override_folder().empty()) {
            return override_folder();
        }
    }
    // Example: an executable at /opt/tool/bin/run gives /opt/tool/share/elutra once ".." is
    // resolved.
    return (executable_folder() / ".." / "share" / "elutra").lexically_normal();
}

void set_data_folder(const fs::path& folder) {
    const std::lock_guard lock(folder_mutex());
    override_folder() = folder;
}

fs::path home_folder() {
    // An unset or empty HOME falls back to the current folder.
    if (const char* home = std::getenv("HOME"); home != nullptr && *home != '\0') {
        return home;
    }
    return fs::current_path();
}

}  // namespace elutra::io
