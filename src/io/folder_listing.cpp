/*
 * Lists a folder's entries sorted by file name.
 */
#include "io/folder_listing.hpp"

#include <algorithm>

namespace elutra::io {
namespace fs = std::filesystem;

std::vector<fs::path> sorted_entries(const fs::path& folder) {
    std::vector<fs::path> entries;
    for (const auto& entry : fs::directory_iterator(folder)) {
        entries.push_back(entry.path());
    }
    // directory_iterator gives no fixed order; sorting by the names' bytes makes the order
    // repeatable. A missing folder throws from the iterator.
    std::sort(entries.begin(), entries.end(),
              [](const fs::path& a, const fs::path& b) { return a.filename().string() < b.filename().string(); });
    return entries;
}

}  // namespace elutra::io
