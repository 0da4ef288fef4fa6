#pragma once
// Reading a whole Agilent .D directory.

#include <filesystem>

#include "corvane/agilent/chemstation.hpp"
#include "corvane/data_directory.hpp"
#include "corvane/directory_metadata.hpp"

namespace elutra::corvane::agilent {

// ChemStation files (restricted to requested_files, lower-cased), MassHunter profile data
// when hrms, and the directory metadata.
[[nodiscard]] DataDirectory read(const std::filesystem::path& path, int prec = 0, bool hrms = false,
                                 const chemstation::RequestedFiles& requested_files = std::nullopt);
[[nodiscard]] DirectoryMetadata read_metadata(const std::filesystem::path& path);

}  // namespace elutra::corvane::agilent
