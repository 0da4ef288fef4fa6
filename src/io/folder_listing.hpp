#pragma once
// Folder entries in a stable order (by name), so listings, conversions and reads are
// the same on every machine.

#include <filesystem>
#include <vector>

namespace elutra::io {

std::vector<std::filesystem::path> sorted_entries(const std::filesystem::path& folder);

}  // namespace elutra::io
