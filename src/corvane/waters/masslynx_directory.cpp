// MassLynx .raw directories: function files with polarity and calibration, analog
// channels, and the header metadata.
#include <algorithm>
#include <cstdio>
#include <regex>

#include "corvane/byte_reader.hpp"
#include "corvane/data_directory.hpp"
#include "corvane/text_util.hpp"
#include "corvane/waters/masslynx.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"
#include "io/folder_listing.hpp"
#include "io/number_text.hpp"
#include "io/text.hpp"

namespace elutra::corvane::masslynx {
namespace fs = std::filesystem;

namespace {

// Each function's record in _FUNCTNS.INF is this many bytes, so the file size divided by it is the
// number of functions the table describes.
constexpr std::size_t funcinf_record = 416;
// _CHROMS.INF holds a 132-byte preamble, then one 85-byte text record per analog channel, in
// channel order.
constexpr std::size_t chroinf_start = 132;
constexpr std::size_t chroinf_record = 85;
constexpr std::size_t chroinf_unit_fields = 6;
constexpr std::size_t chrodat_start = 128;
constexpr std::size_t chrodat_pair = 8;

// "_FUNC" + three digits + any character + "DAT".
bool is_function_file(const std::string& name) {
    // Exactly 12 characters, as in "_FUNC001.DAT": digits at positions 5 to 7, position 8
    // unchecked, and "DAT" from position 9 on.
    return name.size() == 12 && starts_with(name, "_FUNC") &&
           std::all_of(name.begin() + 5, name.begin() + 8, [](char c) { return c >= '0' && c <= '9'; }) &&
           name.substr(9) == "DAT";
}

// An empty request list selects every file; otherwise the lower-cased name must appear verbatim,
// so requested names must already be lower case.
bool is_requested(const std::vector<std::string>& requested_files, const std::string& name) {
    return requested_files.empty() ||
           std::find(requested_files.begin(), requested_files.end(), lower_case(name)) != requested_files.end();
}

std::vector<std::string> text_lines(const fs::path& path) { return split_lines(io::read_text_file(path)); }

// The value of a "$$ key: value" line: from the first ": " to the next ": " or the end.
std::string header_value(const std::string& line, const fs::path& path) {
    // For "$$ Cal Function 1: 1.0,2.0,X" the value is "1.0,2.0,X"; a second ": " cuts it short, so
    // "a: b: c" gives "b".
    const auto start = line.find(": ");
    if (start == std::string::npos) {
        throw ParseError(path.string() + ": the header line \"" + line + "\" has no \": \".");
    }
    const auto end = line.find(": ", start + 2);
    return line.substr(start + 2, end == std::string::npos ? std::string::npos : end - start - 2);
}

bool is_blank(const std::string& text) {
    // An empty string is not blank, so parse_metadata still stores an empty value; only non-empty
    // all-whitespace text is skipped.
    return !text.empty() && std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isspace(c); });
}

// One polarity character per "Instrument Parameters" section of "_extern.inf".
std::vector<char> read_polarities(const fs::path& path) {
    const auto lines = split_lines(ascii_text(io::read_text_file(path)));
    std::vector<char> polarities;
    // Each section adds exactly one character, and parse_spectrum pairs the k-th character with
    // the k-th function file.
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (!starts_with(lines[i], "Instrument Parameters")) {
            continue;
        }
        if (i + 1 >= lines.size()) {
            throw ParseError(path.string() + ": an Instrument Parameters section ends before its polarity.");
        }
        // With a "Polarity" line right after the heading, its value follows a triple tab and only
        // its last character is kept.
        if (starts_with(lines[i + 1], "Polarity")) {
            const auto fields = split_text(lines[i + 1], "\t\t\t");
            if (fields.size() < 2 || fields[1].empty()) {
                throw ParseError(path.string() + ": the polarity line \"" + lines[i + 1] + "\" has no value.");
            }
            polarities.push_back(fields[1].back());
            continue;
        }
        // Otherwise the line two below the heading is split on single tabs and the last character
        // of its second field is taken; without such a field the data are rejected as unsupported.
        const auto fields = i + 2 < lines.size() ? split_text(lines[i + 2], "\t") : std::vector<std::string>{};
        if (fields.size() < 2 || fields[1].empty()) {
            throw ParseError("Waters HRMS data is not supported.");
        }
        polarities.push_back(fields[1].back());
    }
    return polarities;
}

// One coefficient list per "$$ Cal Function" line; the last comma-separated piece is not a coefficient.
std::vector<std::vector<double>> read_calibrations(const fs::path& path) {
    std::vector<std::vector<double>> calibrations;
    for (const auto& line : text_lines(path)) {
        if (!starts_with(line, "$$ Cal Function")) {
            continue;
        }
        // The last comma-separated piece is dropped before parsing: "1.0,2.0,X" gives the
        // coefficients {1.0, 2.0}; every other piece must parse as a decimal after trimming.
        auto pieces = split_text(header_value(line, path), ",");
        pieces.pop_back();
        auto& coefficients = calibrations.emplace_back();
        for (const auto& piece : pieces) {
            const auto value = io::parse_decimal(io::trim(piece));
            if (!value) {
                throw ParseError(path.string() + ": the calibration coefficient \"" + piece + "\" is not a number.");
            }
            coefficients.push_back(*value);
        }
    }
    return calibrations;
}

std::optional<std::string> analog_detector(const std::string& name) {
    // Checks run in this order and the first match wins, so a name holding both "CAD" and "nm@" is
    // reported as CAD.
    if (name.find("CAD") != std::string::npos) {
        return "CAD";
    }
    if (name.find("ELSD") != std::string::npos) {
        return "ELSD";
    }
    if (name.find("nm@") != std::string::npos) {
        return "UV";
    }
    return std::nullopt;
}

// "_FUNC001.DAT", "_CHRO012.DAT".
std::string numbered_file_name(const char* prefix, std::size_t number) {
    char name[32];
    // At least three digits, zero-padded: 12 gives "_CHRO012.DAT", 1000 gives "_CHRO1000.DAT".
    std::snprintf(name, sizeof name, "%s%03zu.DAT", prefix, number);
    return name;
}

// The table has one record per function: when it names more functions than there are data
// files, those files are missing, and the user needs their names, not a byte count.
void check_function_table(const fs::path& funcinf, const std::vector<fs::path>& files) {
    const std::size_t size = fs::file_size(funcinf);
    // Example: an 832-byte table with only _FUNC001.DAT present describes two functions, so the
    // error names _FUNC002.DAT; each expected name is built from its 1-based record number.
    if (size % funcinf_record == 0 && size / funcinf_record > files.size()) {
        std::string missing;
        for (std::size_t k = 1; k <= size / funcinf_record; ++k) {
            const std::string name = numbered_file_name("_FUNC", k);
            if (std::none_of(files.begin(), files.end(), [&](const fs::path& f) { return f.filename() == name; })) {
                missing += (missing.empty() ? "" : ", ") + name;
            }
        }
        throw FileNotFound(funcinf.parent_path().string() + ": _FUNCTNS.INF describes " +
                           std::to_string(size / funcinf_record) + " functions, but their data files " + missing +
                           " are missing.");
    }
    // Any other mismatch, a size that is not a whole number of records or fewer records than data
    // files, is reported as a damaged table.
    if (size != funcinf_record * files.size()) {
        throw ParseError(funcinf.string() + " holds " + std::to_string(size) + " bytes, not " +
                         std::to_string(funcinf_record) + " for each of the " + std::to_string(files.size()) +
                         " functions.");
    }
}

}  // namespace

std::string analog_file_name(std::size_t channel) { return numbered_file_name("_CHRO", channel); }

std::vector<fs::path> function_files(const fs::path& path) {
    std::vector<fs::path> files;
    // A file's position in this list is its function index for parse_spectrum, which pairs it with
    // the polarity and calibration of the same index.
    for (const auto& entry : io::sorted_entries(path)) {
        if (is_function_file(entry.filename().string())) {
            files.push_back(entry);
        }
    }
    return files;
}

std::vector<DataFile> parse_spectrum(const fs::path& path, int prec,
                                     const std::vector<std::string>& requested_files) {
    std::vector<char> polarities;
    std::vector<std::vector<double>> calibrations;
    // Polarities and calibrations are read only when _extern.inf exists, and then _HEADER.TXT is
    // read as well; without it every function gets neither.
    if (fs::exists(path / "_extern.inf")) {
        polarities = read_polarities(path / "_extern.inf");
        calibrations = read_calibrations(path / "_HEADER.TXT");
    }
    const auto files = function_files(path);
    const fs::path funcinf = path / "_FUNCTNS.INF";
    if (!fs::exists(funcinf)) {
        throw FileNotFound(funcinf.string() + " is missing.");
    }
    // The table is checked against all function files before the request filter, so a missing data
    // file is reported even when it was not requested.
    check_function_table(funcinf, files);
    std::vector<DataFile> results;
    // k counts every function file, requested or not, so skipping one does not shift the polarity
    // and calibration indices of the rest.
    for (std::size_t k = 0; k < files.size(); ++k) {
        if (!is_requested(requested_files, files[k].filename().string())) {
            continue;
        }
        const bool has_polarity = k < polarities.size();
        const auto polarity = has_polarity ? std::optional<char>(polarities[k]) : std::nullopt;
        // A calibration is passed only together with a polarity; with fewer "$$ Cal Function"
        // lines than files, the last functions get none.
        const auto calibration = has_polarity && k < calibrations.size()
                                     ? std::optional<std::vector<double>>(calibrations[k])
                                     : std::nullopt;
        results.push_back(parse_function(files[k], prec, polarity, calibration));
    }
    return results;
}

std::vector<ChannelEntry> parse_chroinf(const fs::path& path) {
    // Removes parenthesised digit groups such as "(12)" or "()"; compiled once for all calls.
    static const std::regex numbered_group(R"(\(\d*\))");
    const std::string bytes = io::read_text_file(path);
    std::vector<ChannelEntry> entries;
    // The last record may be shorter than 85 bytes, since substr stops at the end of the file.
    for (std::size_t at = chroinf_start; at < bytes.size(); at += chroinf_record) {
        std::string record = bytes.substr(at, chroinf_record);
        // Bytes 0 to 4 are dropped before the marker and group removal, so they cannot split a
        // "$CC$" or a group.
        std::erase_if(record, [](char c) { return static_cast<unsigned char>(c) <= 4; });
        // One pass: a "$CC$" that only forms once another is removed stays.
        for (auto found = record.find("$CC$"); found != std::string::npos; found = record.find("$CC$", found)) {
            record.erase(found, 4);
        }
        record = std::regex_replace(record, numbered_group, "");
        // The first comma-separated field is the channel name; a unit is kept only when the record
        // has exactly six fields.
        const auto fields = split_text(io::trim(record), ",");
        ChannelEntry entry{fields.front(), std::nullopt};
        if (fields.size() == chroinf_unit_fields) {
            entry.unit = fields.back();
        }
        entries.push_back(std::move(entry));
    }
    return entries;
}

std::optional<DataFile> parse_chrodat(const fs::path& path, const std::string& name,
                                      const std::optional<std::string>& unit) {
    const auto f = ByteReader::open(path);
    f.require(0, chrodat_start, "the analog file header");
    // Example: a 152-byte file holds 24 data bytes, three pairs; a 150-byte file is rejected.
    if ((f.size() - chrodat_start) % chrodat_pair != 0) {
        throw ParseError(f.describe("the analog data hold " + std::to_string(f.size() - chrodat_start) +
                                    " bytes, not a whole number of 8-byte (time, value) pairs: the file is cut "
                                    "short or damaged."));
    }
    const std::size_t pairs = (f.size() - chrodat_start) / chrodat_pair;
    // A file with only its header yields no DataFile, so parse_analog leaves that channel out.
    if (pairs == 0) {
        return std::nullopt;
    }
    std::vector<float> times(pairs);
    RowMatrix<float> values(static_cast<Eigen::Index>(pairs), 1);
    for (std::size_t i = 0; i < pairs; ++i) {
        const unsigned char* pair = f.data() + chrodat_start + i * chrodat_pair;
        times[i] = load_le<float>(pair);
        values(static_cast<Eigen::Index>(i), 0) = load_le<float>(pair + 4);
    }
    Metadata metadata{{"signal", name}};
    if (unit && !unit->empty()) {
        metadata.set("unit", *unit);
    }
    // One data column with an empty label; the detector comes from the channel name and may be
    // absent.
    return DataFile(path, analog_detector(name), std::move(times), std::vector<std::string>{""}, std::move(values),
                    std::move(metadata));
}

std::vector<DataFile> parse_analog(const fs::path& path, const std::vector<std::string>& requested_files) {
    // Without _CHROMS.INF the directory has no analog channels, which is not an error.
    if (!fs::exists(path / "_CHROMS.INF")) {
        return {};
    }
    const auto channels = parse_chroinf(path / "_CHROMS.INF");
    std::vector<DataFile> files;
    for (std::size_t i = 0; i < channels.size(); ++i) {
        // Record i of _CHROMS.INF describes _CHRO(i+1).DAT, and the request filter is applied to
        // that generated name.
        const std::string name = analog_file_name(i + 1);
        if (!is_requested(requested_files, name)) {
            continue;
        }
        if (auto file = parse_chrodat(path / name, channels[i].name, channels[i].unit)) {
            files.push_back(std::move(*file));
        }
    }
    return files;
}

Metadata parse_metadata(const fs::path& path) {
    const fs::path header = path / "_HEADER.TXT";
    Metadata metadata{{"vendor", "Waters"}};
    for (const auto& line : text_lines(header)) {
        if (starts_with(line, "$$ Acquired Date")) {
            if (auto value = header_value(line, header); !is_blank(value)) {
                // The trailing space separates the time appended later: date D and time T give "D
                // T"; without a time line the space stays.
                metadata.set("date", value + " ");
            }
        } else if (starts_with(line, "$$ Acquired Time")) {
            // A non-blank time needs an earlier stored date; if every earlier date line was blank
            // or absent, this throws.
            if (auto value = header_value(line, header); !is_blank(value)) {
                const auto* date = metadata.find("date");
                if (date == nullptr) {
                    throw ParseError(header.string() + ": the acquisition time comes before any acquisition date.");
                }
                metadata.set("date", *date + value);
            }
        } else if (starts_with(line, "$$ Bottle Number")) {
            if (auto value = header_value(line, header); !is_blank(value)) {
                metadata.set("vialpos", value);
            }
        }
    }
    return metadata;
}

}  // namespace elutra::corvane::masslynx
