#pragma once
// Reading and writing whole files.

#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

namespace elutra::io {

// The whole file as bytes. FileNotFound when it does not exist, Error when it cannot be read.
std::string read_text_file(const std::filesystem::path& path);

// The whole file as UTF-8 text: a UTF-16 file with its byte-order mark is converted and a UTF-8
// mark removed (see decode_text). Errors as read_text_file.
std::string read_decoded_text_file(const std::filesystem::path& path);

// Replaces path with content in one step: the bytes go to a temporary file in the
// same folder, which is then renamed over the target, so an interrupted write never
// leaves a truncated file behind. Throws WriteError naming the path.
// The temporary file ".{name}.{number}.tmp" is locked while it is written. After the first
// successful save in a folder, the process removes the unlocked files of that pattern there:
// the leftovers of writers that were killed.
void write_file_atomically(const std::filesystem::path& path, std::string_view content);

// The same for content too large to hold at once: produce hands it to the sink piece by piece.
using ByteSink = std::function<void(std::string_view)>;
void write_file_atomically(const std::filesystem::path& path, const std::function<void(const ByteSink&)>& produce);

// Writes content at offset into an existing file, growing it when needed; with cut_after the file
// then ends there. Returns once the bytes are on the disk. Throws WriteError naming the path.
void write_at(const std::filesystem::path& path, std::uint64_t offset, std::string_view content, bool cut_after);

// Adds content at the end of an existing file. With sync, returns once the file is on the disk; without,
// the bytes survive the process being killed but not the machine losing power. Throws WriteError
// naming the path (also when the file does not exist).
void append_to_file(const std::filesystem::path& path, std::string_view content, bool sync);

// Whether a file name has the pattern of write_file_atomically's temporary files.
bool is_temporary_name(std::string_view name);
// Removes the temporary files of that pattern in the folder that no writer holds locked.
void remove_stale_temporaries(const std::filesystem::path& folder);

}  // namespace elutra::io
