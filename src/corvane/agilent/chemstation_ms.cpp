// ChemStation single-quadrupole MS files (.ms): scan records of (m/z, abundance) pairs.
#include "corvane/agilent/chemstation.hpp"

#include <array>

#include "corvane/label_index.hpp"
#include "io/error.hpp"

namespace elutra::corvane::chemstation {
namespace fs = std::filesystem;

namespace {

constexpr std::uint32_t file_mark = 20054016;  // bytes 01 32 00 00
constexpr std::size_t file_type_offset = 4;
constexpr std::size_t lc_scan_count_offset = 278;  // BE 32-bit
constexpr std::size_t gc_scan_count_offset = 322;  // LE 16-bit
constexpr std::size_t scan_start_word_offset = 266;
constexpr std::size_t partial_scans_offset = 754;
const HeaderOffsets ms_strings{{"date", 178}, {"method", 228}};

// Scan record.
constexpr std::size_t scan_time = 2;
constexpr std::size_t scan_pair_count = 12;
constexpr std::size_t scan_head_bytes = 14;  // up to and including the pair count
constexpr std::size_t scan_pairs = 18;
constexpr std::size_t scan_trailer = 10;
constexpr std::size_t scan_fixed_bytes = scan_pairs + scan_trailer;
constexpr std::size_t pair_bytes = 4;
constexpr double mz_units = 20.0;  // m/z stored in 1/20 units

struct Scan {
    double minutes;
    std::size_t pairs;
    std::size_t pair_offset;
};

// Abundance word: two exponent bits over a 14-bit mantissa, value m * 8^e.
inline std::uint32_t abundance(std::uint16_t word) {
    return static_cast<std::uint32_t>(word & 0x3FFF) << (3 * (word >> 14));
}

Scan read_scan_head(const ByteReader& f, std::size_t at) {
    const unsigned char* head = f.require(at, scan_head_bytes, "a scan record");
    return {load_be<std::uint32_t>(head + scan_time) / 60000.0, load_be<std::uint16_t>(head + scan_pair_count),
            at + scan_pairs};
}

// Labels from the distinct raw m/z words, then one pass adding every pair's abundance
// to its scan's row. The raw word indexes a table of columns built once.
DataFile ms_file(const ByteReader& f, const std::vector<Scan>& scans, int prec) {
    std::array<bool, 65536> present{};
    for (const auto& scan : scans) {
        const unsigned char* pair = f.data() + scan.pair_offset;
        for (std::size_t p = 0; p < scan.pairs; ++p, pair += pair_bytes) {
            present[load_be<std::uint16_t>(pair)] = true;
        }
    }
    std::vector<std::uint16_t> raw_values;
    for (std::size_t raw = 0; raw < present.size(); ++raw) {
        if (present[raw]) {
            raw_values.push_back(static_cast<std::uint16_t>(raw));
        }
    }
    const LabelTable<double> table(
        prec, raw_values.size(),
        [&](std::size_t first, std::size_t last, const auto& visit) {
            for (std::size_t i = first; i < last; ++i) {
                visit(raw_values[i] / mz_units);
            }
        },
        f.path().string());
    std::vector<std::uint32_t> column_of_raw(present.size(), 0);
    for (std::size_t i = 0; i < raw_values.size(); ++i) {
        column_of_raw[raw_values[i]] = table.column(raw_values[i] / mz_units);
    }

    std::vector<double> times(scans.size());
    const auto& labels = table.labels();
    auto data = zero_matrix<std::uint32_t>(scans.size(), labels.size());
    for (std::size_t s = 0; s < scans.size(); ++s) {
        times[s] = scans[s].minutes;
        std::uint32_t* row = data.data() + s * labels.size();
        const unsigned char* pair = f.data() + scans[s].pair_offset;
        for (std::size_t p = 0; p < scans[s].pairs; ++p, pair += pair_bytes) {
            row[column_of_raw[load_be<std::uint16_t>(pair)]] += abundance(load_be<std::uint16_t>(pair + 2));
        }
    }
    return DataFile(f.path(), "MS", std::move(times), labels, std::move(data),
                    read_header(f, ms_strings, 1));
}

// The LC header's count is a BE 32-bit word at 278. Other headers (GC/MS, and those whose type text is
// empty) keep a LE 16-bit count at 322, but some leave it 0 and hold the count at 278 only: that one
// is taken when the 16-bit count is 0 or more scans than the file can hold.
std::size_t scan_count(const ByteReader& f, std::size_t first_scan) {
    const std::size_t count_278 = f.be<std::uint32_t>(lc_scan_count_offset, "the number of scans");
    if (read_string(f, file_type_offset, 1) == "MSD Spectral File") {
        return count_278;
    }
    const std::size_t count_322 = f.le<std::uint16_t>(gc_scan_count_offset, "the number of scans");
    const std::size_t room = first_scan <= f.size() ? (f.size() - first_scan) / scan_fixed_bytes : 0;
    return count_322 == 0 || count_322 > room ? count_278 : count_322;
}

}  // namespace

DataFile parse_ms(const fs::path& path, int prec) {
    const auto f = ByteReader::open(path);
    if (!f.has(0, 4) || f.be<std::uint32_t>(0, "the file mark") != file_mark) {
        return parse_ms_partial(path, prec);
    }
    const std::size_t word = f.be<std::uint16_t>(scan_start_word_offset, "the start of the scans");
    if (word == 0) {
        throw ParseError(f.describe("the start of the scans is 0."));
    }
    std::size_t at = 2 * word - 2;
    const std::size_t count = scan_count(f, at);
    f.require_items(count, scan_fixed_bytes, at, "scans");
    std::vector<Scan> scans(count);
    for (auto& scan : scans) {
        scan = read_scan_head(f, at);
        if (scan.pairs > 0) {
            f.require(scan.pair_offset, scan.pairs * pair_bytes, "the pairs of a scan");
        }
        at = scan.pair_offset + scan.pairs * pair_bytes + scan_trailer;
    }
    return ms_file(f, scans, prec);
}

DataFile parse_ms_partial(const fs::path& path, int prec) {
    const auto f = ByteReader::open(path);
    if (f.be<std::uint16_t>(scan_start_word_offset, "the start of the scans") != 0) {
        throw ParseError(f.describe("the file does not begin with the mark 01 32 00 00 of a finished .ms file, "
                                    "nor is it an unfinished one (its start of the scans is not 0): the file is damaged."));
    }
    std::vector<Scan> scans;
    for (std::size_t at = partial_scans_offset; f.has(at, scan_head_bytes);) {
        scans.push_back(read_scan_head(f, at));
        at = scans.back().pair_offset + scans.back().pairs * pair_bytes + scan_trailer;
    }
    if (scans.empty()) {
        throw ParseError(f.describe("the unfinished file holds no scan yet."));
    }
    if (scans.back().pairs > 0) {
        const Scan& last = scans.back();
        f.require(last.pair_offset, last.pairs * pair_bytes, "the pairs of the last unfinished scan");
    }
    return ms_file(f, scans, prec);
}

}  // namespace elutra::corvane::chemstation
