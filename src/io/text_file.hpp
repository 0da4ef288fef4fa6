#pragma once
// Reading and writing whole files.

#include <filesystem>
#include <string>
#include <string_view>

namespace elutra::io {

// The whole file as bytes. FileNotFound when it does not exist, Error when it cannot be read.
std::string read_text_file(const std::filesystem::path& path);

// Replaces path with content in one step: the bytes go to a temporary file in the
// same folder, which is then renamed over the target, so an interrupted write never
// leaves a truncated file behind. Throws WriteError naming the path.
void write_file_atomically(const std::filesystem::path& path, std::string_view content);

}  // namespace elutra::io
