#pragma once
// Reading a whole Agilent .D directory.

#include <filesystem>
#include <string>

#include "corvane/agilent/chemstation.hpp"
#include "corvane/format_reader.hpp"

namespace elutra::corvane::agilent {

// A path whose extension is ".D" in any letter case.
[[nodiscard]] bool identify(const std::string& path);
// ChemStation files (restricted to the lower-cased requested_files), MassHunter profile data
// when hrms, and the directory metadata.
[[nodiscard]] DataDirectory read(const std::filesystem::path& path, const ReadOptions& options = {});
[[nodiscard]] DirectoryMetadata read_metadata(const std::filesystem::path& path);

inline constexpr FormatReader reader{"Agilent", identify, read, read_metadata};

}  // namespace elutra::corvane::agilent
