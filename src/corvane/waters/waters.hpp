#pragma once
// Reading a whole Waters .raw directory.

#include <filesystem>

#include "corvane/data_directory.hpp"
#include "corvane/directory_metadata.hpp"
#include "corvane/waters/masslynx.hpp"

namespace elutra::corvane::waters {

// Function files, then analog channels, then the header metadata.
[[nodiscard]] DataDirectory read(const std::filesystem::path& path, int prec = 0,
                                 const masslynx::RequestedFiles& requested_files = std::nullopt);
[[nodiscard]] DirectoryMetadata read_metadata(const std::filesystem::path& path);

}  // namespace elutra::corvane::waters
