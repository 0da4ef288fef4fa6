#pragma once
// Shared pieces of the fuzz targets: a scratch folder on tmpfs, the instrument folders
// that a fuzzed file is dropped into, and the split of one input into two files.
//
// A target lets elutra::Error pass quietly (that is the reader telling the user the
// file is bad); any other exception, crash or sanitizer report is a finding.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <utility>

#include "io/error.hpp"

namespace elutra::fuzz {

// A folder private to this process, on tmpfs when there is one; made once per process.
const std::filesystem::path& scratch_folder();
// A fresh, empty folder inside the scratch folder.
std::filesystem::path fresh_folder(std::string_view name);

void write_bytes(const std::filesystem::path& path, std::string_view bytes);
inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// Two files from one input: a 4-byte little-endian length n, then n bytes of the first
// file (fewer when the input ends), then the second file.
std::pair<std::string_view, std::string_view> split_two(std::string_view input);
std::string join_two(std::string_view first, std::string_view second);

// Runs a parse; user-facing errors are the expected outcome for most inputs.
template <typename Parse>
void tolerate_user_errors(Parse parse) {
    try {
        parse();
    } catch (const Error&) {
    }
}

// ---- Folders around the fuzzed file (also used to make the seeds) -------------------
// MassHunter AcqData with two profile scans.
void write_masshunter_folder(const std::filesystem::path& acq_data);
// A MassLynx .raw folder: one function of 2-byte pairs (two channels, two scans) with its
// _FUNCTNS.INF record, header, polarity file and two analog channels.
void write_masslynx_folder(const std::filesystem::path& raw);

// Index and data of a MassLynx function of each pair width (2, 4, 6, 8 bytes).
struct FunctionFiles {
    std::string index;
    std::string data;
};
FunctionFiles masslynx_function(std::size_t width);

}  // namespace elutra::fuzz
