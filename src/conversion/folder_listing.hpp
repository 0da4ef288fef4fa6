#pragma once
// Folder entries in a stable order (by name), so conversions are repeatable.

#include <filesystem>
#include <vector>

namespace elutra::conversion {

std::vector<std::filesystem::directory_entry> sorted_entries(const std::filesystem::path& folder);

}  // namespace elutra::conversion
