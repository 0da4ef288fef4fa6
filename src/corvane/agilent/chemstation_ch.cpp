// ChemStation signal files (.ch): FID variants "179" and "181", and the
// delta-coded variants "130" and "30" of UV, CAD, ELSD and analog signals.
#include "corvane/agilent/chemstation.hpp"

#include "io/error.hpp"

namespace elutra::corvane::chemstation {
namespace fs = std::filesystem;

namespace {

// Offsets shared by every variant.
constexpr std::size_t start_time_offset = 282;
constexpr std::size_t end_time_offset = 286;

struct ChLayout {
    std::size_t scaling_offset;
    std::size_t data_offset;
    HeaderOffsets strings;
    int gap;
};

const ChLayout fid_layout{4732,
                          6144,
                          {{"notebook", 858}, {"date", 2391}, {"method", 2574}, {"instrument", 3089},
                           {"unit", 4172}, {"signal", 4213}},
                          2};
const ChLayout fid_181_layout{
    4732, 6144, {{"notebook", 858}, {"date", 2391}, {"method", 2574}, {"instrument", 3089}, {"unit", 4172}}, 2};
const ChLayout layout_130 = fid_layout;
const ChLayout layout_30{644,
                         1024,
                         {{"notebook", 24}, {"date", 178}, {"method", 228}, {"instrument", 218},
                          {"unit", 580}, {"signal", 596}},
                         1};

struct SignalKind {
    std::optional<std::string> detector;
    std::string label;
};

// "DAD1 A, Sig=254,4 ..." is UV at 254; "ADC ... CHANNEL" is ELSD, other "ADC" CAD; anything else analog.
SignalKind classify_signal(const std::string& signal) {
    if (const auto equals = signal.find('='); equals != std::string::npos) {
        const auto comma = signal.find(',', equals + 1);
        return {"UV", signal.substr(equals + 1, comma == std::string::npos ? std::string::npos : comma - equals - 1)};
    }
    if (signal.find("ADC") != std::string::npos) {
        return {signal.find("CHANNEL") != std::string::npos ? "ELSD" : "CAD", ""};
    }
    return {std::nullopt, ""};
}

DataFile single_channel_file(const fs::path& path, std::optional<std::string> detector, std::string label,
                             std::vector<double> times, const std::vector<double>& values, Metadata metadata) {
    RowMatrix<double> data(static_cast<Eigen::Index>(values.size()), 1);
    std::copy(values.begin(), values.end(), data.data());
    return DataFile(path, std::move(detector), std::move(times), std::vector<std::string>{std::move(label)},
                    std::move(data), std::move(metadata));
}

template <typename Points>
std::vector<double> scaled(const Points& points, double factor) {
    std::vector<double> values(points.size());
    for (std::size_t i = 0; i < points.size(); ++i) {
        values[i] = static_cast<double>(points[i]) * factor;
    }
    return values;
}

DataFile read_fid(const ByteReader& f, const std::string& head) {
    const fs::path& path = f.path();
    const ChLayout& layout = head == "181" ? fid_181_layout : fid_layout;
    const double start = f.be<float>(start_time_offset, "the start time");
    const double end = f.be<float>(end_time_offset, "the end time");
    std::vector<double> points;
    if (head == "181") {
        const auto decoded = decode_double_delta(f, layout.data_offset);
        points.assign(decoded.begin(), decoded.end());
    } else {
        f.require(layout.data_offset, 0, "the signal data");
        const std::size_t n = (f.size() - layout.data_offset) / 8;
        const unsigned char* at = f.data() + layout.data_offset;
        points.resize(n);
        for (std::size_t i = 0; i < n; ++i) {
            points[i] = load_le<double>(at + 8 * i);
        }
    }
    auto times = retention_times(f, start, end, points.size());
    const double factor = f.be<double>(layout.scaling_offset, "the scaling factor");
    return single_channel_file(path, "FID", "", std::move(times), scaled(points, factor),
                               read_header(f, layout.strings, layout.gap));
}

std::optional<DataFile> read_other(const ByteReader& f, const std::string& head) {
    const fs::path& path = f.path();
    const ChLayout& layout = head == "30" ? layout_30 : layout_130;
    const auto points = decode_delta(f, layout.data_offset);
    if (points.empty()) {
        return std::nullopt;
    }
    const double start = f.be<std::int32_t>(start_time_offset, "the start time");
    const double end = f.be<std::int32_t>(end_time_offset, "the end time");
    auto times = retention_times(f, start, end, points.size());
    const double factor = f.be<double>(layout.scaling_offset, "the scaling factor");
    Metadata metadata = read_header(f, layout.strings, layout.gap);
    const auto* signal = metadata.find("signal");
    if (signal == nullptr) {
        throw ParseError(f.describe("the signal description is empty, so the detector cannot be told."));
    }
    auto kind = classify_signal(*signal);
    return single_channel_file(path, std::move(kind.detector), std::move(kind.label), std::move(times),
                               scaled(points, factor), std::move(metadata));
}

}  // namespace

std::optional<DataFile> parse_ch(const fs::path& path) {
    const auto f = ByteReader::open(path);
    const std::string head = read_string(f, 0, 1);
    if (head == "179" || head == "181") {
        return read_fid(f, head);
    }
    if (head == "130" || head == "30") {
        return read_other(f, head);
    }
    return std::nullopt;
}

std::optional<DataFile> parse_ch_fid(const fs::path& path, const std::string& head) {
    return read_fid(ByteReader::open(path), head);
}

std::optional<DataFile> parse_ch_other(const fs::path& path, const std::string& head) {
    return read_other(ByteReader::open(path), head);
}

}  // namespace elutra::corvane::chemstation
