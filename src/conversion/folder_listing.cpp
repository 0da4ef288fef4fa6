/*
 * Lists a folder's direct entries sorted by file name, since directory iteration order is
 * unspecified.
 */
#include "conversion/folder_listing.hpp"

#include <algorithm>

namespace elutra::conversion {

std::vector<std::filesystem::directory_entry> sorted_entries(const std::filesystem::path& folder) {
    // Throws filesystem_error if the folder cannot be opened.
    std::vector<std::filesystem::directory_entry> entries(std::filesystem::directory_iterator(folder), {});
    std::sort(entries.begin(), entries.end(),
              [](const auto& a, const auto& b) { return a.path().filename() < b.path().filename(); });
    return entries;
}

}  // namespace elutra::conversion
