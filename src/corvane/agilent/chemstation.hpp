#pragma once
// Agilent ChemStation data files: signal files (.ch), UV spectra (.uv), MS scans
// (.ms), the header strings they share, and the directory metadata.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corvane/byte_reader.hpp"
#include "corvane/data_file.hpp"
#include "corvane/metadata.hpp"

namespace elutra::corvane::chemstation {

// Metadata key and the offset of its header string, in the order they are stored.
using HeaderOffsets = std::vector<std::pair<std::string, std::size_t>>;

// Header string: a length byte n, then n * gap bytes of which every gap-th is kept, and trimmed.
// Old headers are Latin-1: a byte that is not part of well-formed UTF-8 is read as its Latin-1 character.
[[nodiscard]] std::string read_string(const ByteReader& f, std::size_t offset, int gap = 2);
// Every non-empty header string, under its key, in the order of offsets.
[[nodiscard]] Metadata read_header(const ByteReader& f, const HeaderOffsets& offsets, int gap = 2);

// Delta blocks: marker 16, a count byte, then BE 16-bit steps (-32768 escapes to a BE 32-bit value).
// The blocks end at a marker that is not 16; anything but zero padding after it is damage.
[[nodiscard]] std::vector<std::int64_t> decode_delta(const ByteReader& f, std::size_t offset);
// Double-delta entries from offset to the end of the file.
[[nodiscard]] std::vector<std::int64_t> decode_double_delta(const ByteReader& f, std::size_t offset);

// Signal files of versions "8", "30", "81", "130", "179" and "181". Any other version, a damaged
// header or data that stop before the file ends fail with a message naming the file.
[[nodiscard]] DataFile parse_ch(const std::filesystem::path& path);
// "unsupported ChemStation file version N: <file>".
[[nodiscard]] std::string unsupported_version(const std::string& head, const std::filesystem::path& path);

// UV spectra of version "131". Any other version or file type fails.
[[nodiscard]] DataFile parse_uv(const std::filesystem::path& path);
// A .uv file whose spectrum count is still 0 (acquisition not finished); fails when no spectrum follows.
[[nodiscard]] DataFile parse_uv_partial(const std::filesystem::path& path);

// MS scans; m/z labels rounded to prec decimals.
[[nodiscard]] DataFile parse_ms(const std::filesystem::path& path, int prec = 0);
// An unfinished LC .ms file (no file mark yet); fails when it is neither that nor holds a scan.
[[nodiscard]] DataFile parse_ms_partial(const std::filesystem::path& path, int prec = 0);

// Dispatch by lower-cased extension: .ch, .uv, .ms; anything else is absent.
[[nodiscard]] std::optional<DataFile> parse_file(const std::filesystem::path& path, int prec = 0);
// Whether the last characters of a file name, lower-cased, are one of those extensions.
[[nodiscard]] bool has_data_file_ending(const std::string& name);
// Every readable data file of a .D directory, in listing order; requested_files lower-cased,
// empty for every file.
[[nodiscard]] std::vector<DataFile> parse_allfiles(const std::filesystem::path& path, int prec = 0,
                                                   const std::vector<std::string>& requested_files = {});

// Directory metadata: "vendor", and "date" and "vialpos" from the data files or the side files.
[[nodiscard]] Metadata parse_metadata(const std::filesystem::path& path, const std::vector<DataFile>& datafiles);
// The first non-empty VialNumber text of an XML file, in any namespace.
[[nodiscard]] std::optional<std::string> get_xml_vialnum(const std::filesystem::path& path);
// The token after the first token equal to target_str.
[[nodiscard]] std::optional<std::string> get_nextstr(const std::vector<std::string>& str_list,
                                                     const std::string& target_str);

// Retention times in minutes: n points evenly from start to end (milliseconds), both included.
[[nodiscard]] std::vector<double> retention_times(const ByteReader& f, double start_ms, double end_ms, std::size_t n);

}  // namespace elutra::corvane::chemstation
