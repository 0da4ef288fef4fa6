#pragma once
// Reading a whole Waters .raw directory.

#include <filesystem>
#include <string>

#include "corvane/format_reader.hpp"
#include "corvane/waters/masslynx.hpp"

namespace elutra::corvane::waters {

// A path whose extension is ".raw" in any letter case.
[[nodiscard]] bool identify(const std::string& path);
// Function files, then analog channels (both restricted to the lower-cased requested_files),
// then the header metadata. High-resolution MS data are not supported: hrms changes nothing.
[[nodiscard]] DataDirectory read(const std::filesystem::path& path, const ReadOptions& options = {});
[[nodiscard]] DirectoryMetadata read_metadata(const std::filesystem::path& path);

inline constexpr FormatReader reader{"Waters", identify, read, read_metadata};

}  // namespace elutra::corvane::waters
