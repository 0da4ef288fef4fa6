// Header strings, the delta decoders shared by the signal and UV files, and the
// dispatch of a .D directory's files to their parsers.
#include "corvane/agilent/chemstation.hpp"

#include <algorithm>
#include <array>
#include <string_view>

#include "corvane/data_directory.hpp"
#include "corvane/text_util.hpp"
#include "io/error.hpp"
#include "io/folder_listing.hpp"
#include "io/text.hpp"

namespace elutra::corvane::chemstation {
namespace fs = std::filesystem;

namespace {

// Every delta block in a signal file opens with this byte and then a one-byte entry count.
// decode_delta keeps reading blocks for as long as the byte under its cursor equals this value.
constexpr std::uint8_t delta_block_marker = 16;
// A 16-bit delta step equal to this value is not added to the running value. Instead, the next 4
// bytes hold a new absolute value.
constexpr std::int16_t delta_escape = -32768;
// In double-delta data, this entry is followed by a 16-bit high word and a 32-bit low word.
// Together they set the value directly and reset the running difference to 0.
constexpr std::int16_t double_delta_escape = 32767;

// The data files of a .D directory, told by their extension.
struct FileFormat {
    std::string_view extension;
    // Every parser takes prec so that all three fit one function-pointer type. The captureless
    // lambdas for .ch and .uv convert to that type and drop the argument.
    DataFile (*parse)(const fs::path& path, int prec);
};
// The extensions are lower case. parse_file and has_data_file_ending lower-case the name before
// comparing, so a name ending in ".CH" matches too.
constexpr std::array file_formats{
    FileFormat{".ch", [](const fs::path& path, int) { return parse_ch(path); }},
    FileFormat{".uv", [](const fs::path& path, int) { return parse_uv(path); }},
    FileFormat{".ms", parse_ms},
};

// The blocks stopped at `at`: a flipped marker there would silently drop the rest of the trace.
void check_padding(const ByteReader& f, std::size_t at, std::size_t decoded) {
    // The search runs backwards from the end of the file for the last nonzero byte. last.base()
    // points one past that byte and equals begin only when every byte from `at` on is zero, or
    // there are none. Example: `at` is 100 and the file is 104 bytes holding 0 0 5 0 there;
    // last.base() is then offset 103 and the error is thrown.
    const unsigned char* begin = f.data() + at;
    const unsigned char* end = f.data() + f.size();
    const auto last = std::find_if(std::make_reverse_iterator(end), std::make_reverse_iterator(begin),
                                   [](unsigned char byte) { return byte != 0; });
    if (last.base() != begin) {
        throw ParseError(f.describe("the delta blocks stop after " + std::to_string(decoded) + " points at offset " +
                                    std::to_string(at) + ", where a block marker 16 was expected and " +
                                    std::to_string(*begin) + " found, but the data go on to offset " +
                                    std::to_string(last.base() - f.data()) + ": the file is damaged."));
    }
}

}  // namespace

// A length byte at `offset` is followed by `length` characters spaced `gap` bytes apart, starting
// at offset + 1. Example: offset 10, length 3, gap 2 reads the bytes at 11, 13 and 15, after
// require has checked 6 bytes from 11. The result is made valid UTF-8 and then trimmed.
std::string read_string(const ByteReader& f, std::size_t offset, int gap) {
    const std::size_t length = f.le<std::uint8_t>(offset, "the length of a header string");
    const std::size_t step = static_cast<std::size_t>(gap);
    const unsigned char* bytes = f.require(offset + 1, length * step, "a header string");
    std::string text;
    text.reserve(length);
    for (std::size_t i = 0; i < length; ++i) {
        text += static_cast<char>(bytes[i * step]);
    }
    return std::string(io::trim(io::to_valid_utf8(text)));
}

// Strings that are empty after trimming are not stored. A key missing from the result therefore
// means the header field was blank.
Metadata read_header(const ByteReader& f, const HeaderOffsets& offsets, int gap) {
    Metadata metadata;
    for (const auto& [key, offset] : offsets) {
        auto value = read_string(f, offset, gap);
        if (!value.empty()) {
            metadata.set(key, std::move(value));
        }
    }
    return metadata;
}

// The running value starts at 0. Each block is the marker, a count byte and count big-endian
// 16-bit steps, each added to the value. Example: 10 02 00 05 FF FE gives the points 5 and 3.
// Reading stops at the first byte that is not the marker, and check_padding then requires only
// zeros after it.
std::vector<std::int64_t> decode_delta(const ByteReader& f, std::size_t offset) {
    std::vector<std::int64_t> points;
    std::int64_t value = 0;
    std::size_t at = offset;
    while (f.le<std::uint8_t>(at, "a delta block marker") == delta_block_marker) {
        const std::size_t count = f.le<std::uint8_t>(at + 1, "a delta block count");
        at += 2;
        for (std::size_t i = 0; i < count; ++i) {
            const auto step = f.be<std::int16_t>(at, "a delta entry");
            at += 2;
            if (step == delta_escape) {
                value = f.be<std::int32_t>(at, "a delta entry's 32-bit value");
                at += 4;
            } else {
                value += step;
            }
            points.push_back(value);
        }
    }
    check_padding(f, at, points.size());
    return points;
}

std::vector<std::int64_t> decode_double_delta(const ByteReader& f, std::size_t offset) {
    // Checking zero bytes at `offset` makes sure the offset lies inside the file, so f.size() -
    // offset below cannot wrap.
    f.require(offset, 0, "the signal data");
    std::vector<std::int64_t> points;
    // Each entry takes at least 2 bytes, so there are at most this many points.
    points.reserve((f.size() - offset) / 2);
    std::int64_t value = 0;
    std::int64_t difference = 0;
    // No terminator is used: entries are read until the end of the file. An escape entry takes 8
    // bytes in all.
    for (std::size_t at = offset; at < f.size();) {
        const auto entry = f.be<std::int16_t>(at, "a double-delta entry");
        at += 2;
        if (entry == double_delta_escape) {
            const auto high = static_cast<std::int64_t>(f.be<std::int16_t>(at, "a double-delta high word"));
            const auto low = static_cast<std::int64_t>(f.be<std::int32_t>(at + 2, "a double-delta low word"));
            at += 6;
            value = static_cast<std::int64_t>(static_cast<std::uint64_t>(high) << 32) | low;
            difference = 0;
        } else {
            // Each entry adds to the running difference, and that difference adds to the value.
            // Example: the entries 10, 0, -5 give the differences 10, 10, 5 and the values 10, 20,
            // 25.
            difference += entry;
            value += difference;
        }
        points.push_back(value);
    }
    return points;
}

// n points are spread evenly from start_ms to end_ms and converted to minutes. Example: 0 to
// 120000 ms with n = 3 gives a step of 60000 and the times 0, 1, 2. Fewer than two points would
// divide by zero, and equal stamps would give a zero step.
std::vector<double> retention_times(const ByteReader& f, double start_ms, double end_ms, std::size_t n) {
    if (n < 2 || start_ms == end_ms) {
        throw ParseError(f.describe("cannot build retention times from " + std::to_string(n) +
                                    " points between the same or too few time stamps."));
    }
    const double step = (end_ms - start_ms) / static_cast<double>(n - 1);
    std::vector<double> times(n);
    for (std::size_t k = 0; k < n; ++k) {
        times[k] = (static_cast<double>(k) * step + start_ms) / 60000.0;
    }
    // The last point is set exactly to the end time, so rounding in the sum cannot move it.
    times[n - 1] = end_ms / 60000.0;
    return times;
}

std::optional<DataFile> parse_file(const fs::path& path, int prec) {
    const std::string extension = lower_case(path.extension().string());
    for (const auto& format : file_formats) {
        if (extension == format.extension) {
            return format.parse(path, prec);
        }
    }
    // Other extensions give no value, so callers can skip files that are not data files.
    return std::nullopt;
}

bool has_data_file_ending(const std::string& name) {
    return std::any_of(file_formats.begin(), file_formats.end(), [&](const FileFormat& format) {
        const std::size_t length = format.extension.size();
        // Only the last extension-length characters are compared. A name shorter than the
        // extension is compared whole and so can never match.
        return lower_case(name.size() >= length ? name.substr(name.size() - length) : name) == format.extension;
    });
}

// Entries come in sorted order. Listed names are lower-cased but the requested names are not, so a
// requested name must be lower case to match. With no request, every regular file with a known
// extension is parsed.
std::vector<DataFile> parse_allfiles(const fs::path& path, int prec,
                                     const std::vector<std::string>& requested_files) {
    std::vector<DataFile> files;
    const bool restricted = !requested_files.empty();
    std::vector<std::string> unmatched = requested_files;
    for (const auto& entry : io::sorted_entries(path)) {
        const std::string name = lower_case(entry.filename().string());
        // A name is removed from unmatched as soon as it is listed, even when it turns out to be a
        // folder or of an unknown type.
        std::erase(unmatched, name);
        if (restricted && std::find(requested_files.begin(), requested_files.end(), name) == requested_files.end()) {
            continue;
        }
        if (!fs::is_regular_file(entry)) {
            continue;
        }
        if (auto file = parse_file(entry, prec)) {
            files.push_back(std::move(*file));
        }
    }
    // A misspelt name would otherwise give an empty directory that looks read.
    if (!unmatched.empty()) {
        // Only the first missing name is reported.
        throw FileNotFound(path.string() + ": the requested file " + unmatched.front() + " is not there.");
    }
    return files;
}

}  // namespace elutra::corvane::chemstation
