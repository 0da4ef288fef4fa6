// ChemStation signal files (.ch). Two header families: the old one ("8", "30", "81")
// with its data from byte 1024, and the new one ("130", "179", "181") from byte 6144.
// Each version fixes how times, values and the detector are stored.
#include "corvane/agilent/chemstation.hpp"

#include <algorithm>
#include <array>
#include <cmath>

#include "corvane/data_directory.hpp"
#include "corvane/text_util.hpp"
#include "io/error.hpp"
#include "io/number_text.hpp"

namespace elutra::corvane::chemstation {
namespace fs = std::filesystem;

namespace {

// Offsets shared by every version.
constexpr std::size_t start_time_offset = 282;
// Both times are 4-byte big-endian fields, end directly after start; the layout decides whether
// they hold int32 or float32 milliseconds.
constexpr std::size_t end_time_offset = 286;

enum class TimeCoding { int32, float32 };
enum class DataCoding { delta_blocks, double_delta, float64 };
// Delta-coded signals tell their detector by the signal text alone; the others default to FID.
enum class DetectorRule { from_signal, named_or_fid };

// One entry per version. It records how times and values are coded, how the detector is found,
// where the scaling factor and the data start, and which header strings are read with which gap (1
// in the old family, 2 in the new).
struct ChLayout {
    std::string_view head;
    TimeCoding times;
    DataCoding coding;
    DetectorRule detector;
    std::size_t scaling_offset;
    std::size_t data_offset;
    const HeaderOffsets* strings;
    int gap;
};

const HeaderOffsets new_strings{{"notebook", 858},   {"operator", 1880}, {"date", 2391}, {"method", 2574},
                                {"instrument", 3089}, {"unit", 4172},     {"signal", 4213}};
// "181" keeps no signal text where the other new-family versions do.
const HeaderOffsets new_strings_181{{"notebook", 858},    {"operator", 1880}, {"date", 2391},
                                    {"method", 2574},     {"instrument", 3089}, {"unit", 4172}};
const HeaderOffsets old_strings{{"notebook", 24},   {"operator", 148}, {"date", 178}, {"method", 228},
                                {"instrument", 208}, {"unit", 580},     {"signal", 596}};

constexpr std::size_t old_scaling = 644;
constexpr std::size_t old_data = 1024;
constexpr std::size_t new_scaling = 4732;
constexpr std::size_t new_data = 6144;

// Versions are matched by the exact header string; "8", "30" and "130" differ only in the offsets
// and strings of their family.
const std::array<ChLayout, 6> layouts{{
    {"8", TimeCoding::int32, DataCoding::delta_blocks, DetectorRule::from_signal, old_scaling, old_data,
     &old_strings, 1},
    {"30", TimeCoding::int32, DataCoding::delta_blocks, DetectorRule::from_signal, old_scaling, old_data,
     &old_strings, 1},
    {"81", TimeCoding::float32, DataCoding::double_delta, DetectorRule::named_or_fid, old_scaling, old_data,
     &old_strings, 1},
    {"130", TimeCoding::int32, DataCoding::delta_blocks, DetectorRule::from_signal, new_scaling, new_data,
     &new_strings, 2},
    {"179", TimeCoding::float32, DataCoding::float64, DetectorRule::named_or_fid, new_scaling, new_data,
     &new_strings, 2},
    {"181", TimeCoding::float32, DataCoding::double_delta, DetectorRule::named_or_fid, new_scaling, new_data,
     &new_strings_181, 2},
}};

// An unknown version throws a ParseError carrying unsupported_version's message.
const ChLayout& layout_of(const ByteReader& f, const std::string& head) {
    const auto found = std::find_if(layouts.begin(), layouts.end(), [&](const ChLayout& l) { return l.head == head; });
    if (found == layouts.end()) {
        throw ParseError(unsupported_version(head, f.path()));
    }
    return *found;
}

struct SignalKind {
    std::optional<std::string> detector;
    std::string label;
};

// "DAD1 A, Sig=254,4 ..." is UV at 254.
std::optional<SignalKind> wavelength_signal(const std::string& signal) {
    // Example: "DAD1 A, Sig=254,4 Ref=360,100" has its first '=' before "254" and its next comma
    // after it, so the label is "254". With no comma, everything after the '=' is the label.
    const auto equals = signal.find('=');
    if (equals == std::string::npos) {
        return std::nullopt;
    }
    const auto comma = signal.find(',', equals + 1);
    return SignalKind{"UV", signal.substr(equals + 1, comma == std::string::npos ? std::string::npos : comma - equals - 1)};
}

// UV at the wavelength after "="; "ADC ... CHANNEL" is ELSD, other "ADC" CAD; anything else analog.
SignalKind classify_signal(const std::string& signal) {
    // The wavelength test runs first, so any text containing '=' counts as UV even when it also
    // contains "ADC".
    if (auto uv = wavelength_signal(signal)) {
        return *uv;
    }
    if (signal.find("ADC") != std::string::npos) {
        return {signal.find("CHANNEL") != std::string::npos ? "ELSD" : "CAD", ""};
    }
    return {std::nullopt, ""};
}

// The detector a signal text or file name names ("TCD2B.ch", "RID1A, Refractive Index Signal").
std::optional<std::string> named_detector(const std::string& text) {
    // The tokens are tried in this order and the first one found wins, so a text holding both
    // "FID" and "DAD" gives FID; matching is on upper-cased text, so "tcd2b.ch" gives TCD.
    static const std::array<std::pair<std::string_view, std::string_view>, 8> names{{
        {"FID", "FID"}, {"TCD", "TCD"}, {"RID", "RID"}, {"ELS", "ELSD"},
        {"VWD", "UV"},  {"DAD", "UV"},  {"MWD", "UV"},  {"ADC", "CAD"},
    }};
    const std::string upper = upper_case(text);
    for (const auto& [token, detector] : names) {
        if (upper.find(token) != std::string::npos) {
            return std::string(detector);
        }
    }
    return std::nullopt;
}

SignalKind detector_of(const ByteReader& f, const ChLayout& layout, const Metadata& metadata) {
    // read_header keeps only non-empty strings, and layout "181" reads no signal string at all, so
    // for it this is always null and the detector comes from the file name.
    const auto* signal = metadata.find("signal");
    if (layout.detector == DetectorRule::from_signal) {
        if (signal == nullptr) {
            // Only versions "8", "30" and "130" need the signal text; they fail here instead of
            // guessing.
            throw ParseError(f.describe("the signal description is empty, so the detector cannot be told."));
        }
        return classify_signal(*signal);
    }
    if (signal != nullptr) {
        if (auto uv = wavelength_signal(*signal)) {
            return *uv;
        }
        if (auto named = named_detector(*signal)) {
            return {std::move(named), ""};
        }
    }
    auto named = named_detector(f.path().filename().string());
    // Example for version "181": "TCD2B.ch" gives TCD, while "x.ch" names nothing and falls back
    // to FID.
    return {named ? std::move(named) : std::optional<std::string>("FID"), ""};
}

// Points times the scaling factor, straight into the one-column matrix the file keeps.
template <typename Points>
RowMatrix<double> scaled_column(const Points& points, double factor) {
    // A one-column matrix keeps its values contiguously, so they are written straight through
    // data(); each integer count is converted to double before scaling.
    RowMatrix<double> data(static_cast<Eigen::Index>(points.size()), 1);
    for (std::size_t i = 0; i < points.size(); ++i) {
        data.data()[i] = static_cast<double>(points[i]) * factor;
    }
    return data;
}

// Little-endian doubles to the end of the file; a remainder means the file was cut inside a value.
RowMatrix<double> read_float64(const ByteReader& f, std::size_t offset, double factor) {
    f.require(offset, 0, "the signal data");
    // The require call ensures offset is within the file; exactly offset bytes gives an empty
    // column. Example: 16 bytes give two values, and 20 bytes fail.
    const std::size_t bytes = f.size() - offset;
    if (bytes % 8 != 0) {
        throw ParseError(f.describe("the signal data hold " + std::to_string(bytes) +
                                    " bytes, not a whole number of 8-byte values: the file is cut short or damaged."));
    }
    RowMatrix<double> data(static_cast<Eigen::Index>(bytes / 8), 1);
    const unsigned char* at = f.data() + offset;
    for (Eigen::Index i = 0; i < data.rows(); ++i) {
        data.data()[i] = load_le<double>(at + 8 * i) * factor;
    }
    return data;
}

RowMatrix<double> read_values(const ByteReader& f, const ChLayout& layout, double factor) {
    switch (layout.coding) {
        case DataCoding::float64:
            return read_float64(f, layout.data_offset, factor);
        case DataCoding::delta_blocks:
            return scaled_column(decode_delta(f, layout.data_offset), factor);
        case DataCoding::double_delta:
            // double_delta leaves the switch and is decoded after it, so every coding returns a
            // column.
            break;
    }
    return scaled_column(decode_double_delta(f, layout.data_offset), factor);
}

double header_time(const ByteReader& f, const ChLayout& layout, std::size_t offset, std::string_view what) {
    // A float32 field is widened to double, and an int32 field is converted to double.
    return layout.times == TimeCoding::float32 ? f.be<float>(offset, what) : f.be<std::int32_t>(offset, what);
}

// A damaged time field would otherwise give times that run backwards or from before the injection.
void check_time_range(const ByteReader& f, double start_ms, double end_ms) {
    // Written as a negation so that NaN, for which every comparison is false, is rejected too;
    // start 0 with end 0 also fails, since the start must come before the end.
    if (!(std::isfinite(start_ms) && std::isfinite(end_ms) && start_ms >= 0.0 && start_ms < end_ms)) {
        throw ParseError(f.describe("the header's time range runs from " + io::format_double(start_ms) + " ms to " +
                                    io::format_double(end_ms) +
                                    " ms; a start of 0 ms or more, before the end, was expected."));
    }
}

DataFile read_ch(const ByteReader& f, const ChLayout& layout) {
    const double start = header_time(f, layout, start_time_offset, "the start time");
    const double end = header_time(f, layout, end_time_offset, "the end time");
    check_time_range(f, start, end);
    const double factor = f.be<double>(layout.scaling_offset, "the scaling factor");
    auto values = read_values(f, layout, factor);
    // One time per value, spread evenly from start to end with both ends included.
    auto times = retention_times(f, start, end, static_cast<std::size_t>(values.rows()));
    Metadata metadata = read_header(f, *layout.strings, layout.gap);
    // The detector is decided from the header strings just read, so it must come after
    // read_header.
    auto kind = detector_of(f, layout, metadata);
    return DataFile(f.path(), std::move(kind.detector), std::move(times), std::vector<std::string>{std::move(kind.label)},
                    std::move(values), std::move(metadata));
}

}  // namespace

std::string unsupported_version(const std::string& head, const fs::path& path) {
    // A damaged first byte turns the version into a stretch of arbitrary bytes: show only its start.
    const bool number = !head.empty() && head.size() <= 4 && std::all_of(head.begin(), head.end(), [](char c) {
        return c >= '0' && c <= '9';
    });
    // At most 16 characters are kept, and control characters are removed, before the message is
    // built.
    std::string shown = head.substr(0, 16);
    std::erase_if(shown, [](char c) { return static_cast<unsigned char>(c) < 0x20; });
    if (!number) {
        shown = "\"" + shown + "\"";
    }
    return "unsupported ChemStation file version " + shown + ": " + path.string();
}

DataFile parse_ch(const fs::path& path) {
    const auto f = ByteReader::open(path);
    // The version is itself a header string at offset 0, read with gap 1: a length byte followed
    // by that many characters.
    const std::string head = read_string(f, 0, 1);
    return read_ch(f, layout_of(f, head));
}

}  // namespace elutra::corvane::chemstation
