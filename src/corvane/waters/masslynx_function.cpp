// MassLynx function data: the scan index and the four pair widths of the data file.
#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

#include "corvane/byte_reader.hpp"
#include "corvane/label_index.hpp"
#include "corvane/waters/masslynx.hpp"
#include "io/error.hpp"
#include "io/ordered_pool.hpp"

namespace elutra::corvane::masslynx {
namespace fs = std::filesystem;

namespace {

// 2^exponent, exactly, for exponents of normal doubles; cheaper than std::ldexp in the pair loops.
double power_of_two(int exponent) {
    return std::bit_cast<double>(static_cast<std::uint64_t>(1023 + exponent) << 52);
}

// Index record.
constexpr std::size_t index_record = 22;
constexpr std::size_t index_offset = 0;
constexpr std::size_t index_pair_count = 4;
constexpr std::size_t index_time = 12;
constexpr std::uint32_t pair_count_mask = 0x3FFFFF;

// "_FUNCTNS.INF" record.
constexpr std::size_t funcinf_record = 416;
constexpr std::size_t funcinf_masses = 160;
constexpr std::size_t funcinf_mass_count = 32;

fs::path index_path(const fs::path& data_path) {
    std::string name = data_path.filename().string();
    name.replace(name.size() - 3, 3, "IDX");
    return data_path.parent_path() / name;
}

std::size_t total_pairs(const std::vector<std::uint32_t>& counts) {
    std::size_t total = 0;
    for (const auto count : counts) {
        total += count;
    }
    return total;
}

// The data file with its announced pairs checked against its size.
ByteReader open_pairs(const fs::path& path, const std::vector<std::uint32_t>& counts, std::size_t width) {
    auto f = ByteReader::open(path);
    f.require_items(total_pairs(counts), width, 0, "data pairs");
    return f;
}

// The function's fixed m/z list: the number in the file name selects the "_FUNCTNS.INF" record.
std::vector<float> fixed_labels(const fs::path& path) {
    const std::string name = path.filename().string();
    const auto first = name.find_first_of("0123456789");
    const auto last = name.find_first_not_of("0123456789", first);
    const auto number = first == std::string::npos ? 0 : std::stoul(name.substr(first, last - first));
    const auto table = parse_funcinf(path.parent_path() / "_FUNCTNS.INF");
    if (number == 0 || number > table.size()) {
        throw ParseError(path.string() + ": _FUNCTNS.INF has no record for function " + std::to_string(number) + ".");
    }
    std::vector<float> labels;
    for (const float mz : table[number - 1]) {
        if (mz != 0.0F) {
            labels.push_back(mz);
        }
    }
    return labels;
}

// Fixed channel lists: values row by row, N rows of one value per label.
template <typename T, typename Decode>
FunctionData fixed_channels(const fs::path& path, const std::vector<std::uint32_t>& counts, std::size_t width,
                            Decode decode) {
    const auto f = open_pairs(path, counts, width);
    auto labels = fixed_labels(path);
    const std::size_t total = total_pairs(counts);
    if (total != counts.size() * labels.size()) {
        throw ParseError(f.describe(std::to_string(total) + " values do not fill " + std::to_string(counts.size()) +
                                    " scans of " + std::to_string(labels.size()) + " channels."));
    }
    RowMatrix<T> data(static_cast<Eigen::Index>(counts.size()), static_cast<Eigen::Index>(labels.size()));
    for (std::size_t i = 0; i < total; ++i) {
        data.data()[i] = decode(f.data() + width * i);
    }
    return {labels, std::move(data)};
}

// Boundaries of runs of consecutive scans holding about equal numbers of pairs, one run per core
// (fewer for small files): run k is scans [result[k], result[k + 1]).
std::vector<std::size_t> balanced_scan_runs(const std::vector<std::uint32_t>& counts, std::size_t total) {
    constexpr std::size_t pairs_worth_a_thread = 1 << 16;
    const std::size_t runs = std::clamp<std::size_t>(total / pairs_worth_a_thread, 1,
                                                     io::core_count());
    std::vector<std::size_t> first_scans{0};
    std::size_t seen = 0;
    for (std::size_t scan = 0; scan < counts.size() && first_scans.size() < runs; ++scan) {
        seen += counts[scan];
        if (seen * runs >= total * first_scans.size()) first_scans.push_back(scan + 1);
    }
    first_scans.push_back(counts.size());
    return first_scans;
}

// Spectra: keys rounded to labels, values summed into their scan's row. `Key` is the
// label width: 64-bit, or 32-bit once calibrated.
template <typename Key, typename DecodeKey, typename AddValue>
FunctionData spectra(const fs::path& path, const std::vector<std::uint32_t>& counts, std::size_t width, int prec,
                     DecodeKey decode_key, AddValue add_value) {
    const auto f = open_pairs(path, counts, width);
    const std::size_t total = total_pairs(counts);
    const unsigned char* pairs = f.data();
    const LabelTable<Key> table(
        prec, total,
        [&](std::size_t first, std::size_t last, const auto& visit) {
            for (std::size_t i = first; i < last; ++i) {
                visit(decode_key(pairs + width * i));
            }
        },
        path.string());
    const auto& labels = table.labels();
    // Rows are independent: the scans are shared out in runs of about equal pair counts, and each
    // worker zeroes and fills its own rows.
    auto data = advised_matrix<std::int64_t>(counts.size(), labels.size());
    const std::vector<std::size_t> first_scans = balanced_scan_runs(counts, total);
    (void)io::run_in_order<bool>(first_scans.size() - 1, first_scans.size() - 1, [&](std::size_t run) {
        std::size_t first_pair = 0;
        for (std::size_t scan = 0; scan < first_scans[run]; ++scan) first_pair += counts[scan];
        const unsigned char* pair = pairs + width * first_pair;
        for (std::size_t scan = first_scans[run]; scan < first_scans[run + 1]; ++scan) {
            std::int64_t* row = data.data() + scan * labels.size();
            std::fill(row, row + labels.size(), 0);
            for (std::uint32_t p = 0; p < counts[scan]; ++p, pair += width) {
                add_value(row[table.column(decode_key(pair))], pair);
            }
        }
        return true;
    });
    return {labels, std::move(data)};
}

double key6(const unsigned char* pair) {
    const auto r = load_le<std::uint32_t>(pair + 2);
    return static_cast<double>(r >> 9) * power_of_two(static_cast<int>((r & 0x1F0) >> 4) - 23);
}

// Sums beyond the 64-bit range need a quarter of a million extreme values in one cell, which only
// a damaged file holds; they stay at the range's end instead of overflowing.
void add6(std::int64_t& cell, const unsigned char* pair) {
    const auto v = load_le<std::int16_t>(pair);
    const auto r = load_le<std::uint32_t>(pair + 2);
    const std::int64_t term = static_cast<std::int64_t>(v) * (std::int64_t{1} << (2 * (r & 0xF)));
    using limits = std::numeric_limits<std::int64_t>;
    if (term > 0 && cell > limits::max() - term) {
        cell = limits::max();
    } else if (term < 0 && cell < limits::min() - term) {
        cell = limits::min();
    } else {
        cell += term;
    }
}

// The 36-bit key holds a 5-bit count of integer bits and 31 bits of fixed point: the integer
// part and the fraction together are the 31 bits scaled by 2^-(31 - integer bits), exactly.
double key8(const unsigned char* pair) {
    const std::uint64_t key_bits = load_le<std::uint64_t>(pair) >> 28;
    const int integer_bits = static_cast<int>(key_bits >> 31);
    return static_cast<double>(key_bits & 0x7FFFFFFF) * power_of_two(integer_bits - 31);
}

// The 28-bit value holds a 6-bit count of integer bits and 21 bits of fixed point; beyond 21
// integer bits the 21 bits are shifted left instead. Both cases are the 21 bits scaled by
// 2^(integer bits - 21), exactly.
double value8(const unsigned char* pair) {
    const std::uint64_t value_bits = load_le<std::uint64_t>(pair) & 0xFFFFFFF;
    const int integer_bits = static_cast<int>(value_bits >> 22);
    return static_cast<double>(value_bits & 0x1FFFFF) * power_of_two(integer_bits - 21);
}

// The cell keeps only the integer part of cell + value. Sums beyond the 64-bit range can only
// come from a damaged file; they stay at the largest cell value instead of wrapping around.
void add8(std::int64_t& cell, const unsigned char* pair) {
    const double sum = static_cast<double>(cell) + value8(pair);
    cell = sum < 0x1p63 ? static_cast<std::int64_t>(sum) : std::numeric_limits<std::int64_t>::max();
}

template <typename DecodeKey, typename AddValue>
FunctionData spectra_calibrated(const fs::path& path, const std::vector<std::uint32_t>& counts, std::size_t width,
                                int prec, const std::optional<std::vector<double>>& calib, DecodeKey decode_key,
                                AddValue add_value) {
    if (calib && !calib->empty()) {
        const auto calibrated = [&](const unsigned char* pair) {
            return calibrate(decode_key(pair), *calib);
        };
        return spectra<float>(path, counts, width, prec, calibrated, add_value);
    }
    return spectra<double>(path, counts, width, prec, decode_key, add_value);
}

}  // namespace

double calc_frac(std::uint64_t keyfrac_bits, unsigned num_bits) {
    return static_cast<double>(keyfrac_bits) * power_of_two(-static_cast<int>(num_bits));
}

// The key keeps its full width in each product; only the product is rounded to 32 bits.
float calibrate(double key, const std::vector<double>& calib_nums) {
    float sum = 0.0F;
    float power = 1.0F;
    for (const double coefficient : calib_nums) {
        sum += static_cast<float>(coefficient) * power;
        power = static_cast<float>(static_cast<double>(power) * key);
    }
    return sum;
}

std::vector<float> calibrate(const std::vector<double>& mzs, const std::vector<double>& calib_nums) {
    std::vector<float> keys(mzs.size());
    for (std::size_t i = 0; i < mzs.size(); ++i) {
        keys[i] = calibrate(mzs[i], calib_nums);
    }
    return keys;
}

FunctionIndex parse_funcidx(const fs::path& path) {
    const auto f = ByteReader::open(index_path(path));
    const std::size_t scans = f.size() / index_record;
    FunctionIndex index{std::vector<float>(scans), std::vector<std::uint32_t>(scans), 0};
    std::optional<std::size_t> last_filled;
    for (std::size_t s = 0; s < scans; ++s) {
        const unsigned char* record = f.data() + s * index_record;
        index.times[s] = load_le<float>(record + index_time);
        index.pair_counts[s] = load_le<std::uint32_t>(record + index_pair_count) & pair_count_mask;
        if (index.pair_counts[s] != 0) {
            last_filled = s;
        }
    }
    if (!last_filled) {
        throw ParseError(f.describe("no scan holds any data pair."));
    }
    const std::size_t data_size = fs::file_size(path);
    const std::size_t offset = load_le<std::uint32_t>(f.data() + *last_filled * index_record + index_offset);
    if (offset > data_size) {
        throw ParseError(f.describe("the last scan starts at byte " + std::to_string(offset) + ", beyond the " +
                                    std::to_string(data_size) + "-byte data file."));
    }
    index.bytes_per_pair = (data_size - offset) / index.pair_counts[*last_filled];
    return index;
}

std::vector<std::vector<float>> parse_funcinf(const fs::path& path) {
    const auto f = ByteReader::open(path);
    std::vector<std::vector<float>> table(f.size() / funcinf_record);
    for (std::size_t k = 0; k < table.size(); ++k) {
        const unsigned char* masses = f.require(k * funcinf_record + funcinf_masses, 4 * funcinf_mass_count,
                                                "a function's m/z list");
        for (std::size_t i = 0; i < funcinf_mass_count; ++i) {
            table[k].push_back(load_le<float>(masses + 4 * i));
        }
    }
    return table;
}

FunctionData parse_funcdat2(const fs::path& path, const std::vector<std::uint32_t>& counts) {
    return fixed_channels<std::uint32_t>(path, counts, 2, [](const unsigned char* at) {
        const auto r = load_le<std::uint16_t>(at);
        return static_cast<std::uint32_t>(r >> 3) << (2 * (r & 7));
    });
}

FunctionData parse_funcdat4(const fs::path& path, const std::vector<std::uint32_t>& counts) {
    return fixed_channels<double>(path, counts, 4, [](const unsigned char* at) {
        const auto r = load_le<std::uint32_t>(at);
        return static_cast<double>(r & 0x1FFFFF) / 1024.0 * power_of_two(static_cast<int>(r >> 22) - 10);
    });
}

FunctionData parse_funcdat6(const fs::path& path, const std::vector<std::uint32_t>& counts, int prec,
                            const std::optional<std::vector<double>>& calib) {
    return spectra_calibrated(path, counts, 6, prec, calib, [](const unsigned char* pair) { return key6(pair); },
                              [](std::int64_t& cell, const unsigned char* pair) { add6(cell, pair); });
}

FunctionData parse_funcdat8(const fs::path& path, const std::vector<std::uint32_t>& counts, int prec,
                            const std::optional<std::vector<double>>& calib) {
    return spectra_calibrated(path, counts, 8, prec, calib, [](const unsigned char* pair) { return key8(pair); },
                              [](std::int64_t& cell, const unsigned char* pair) { add8(cell, pair); });
}

DataFile parse_function(const fs::path& path, int prec, std::optional<char> polarity,
                        const std::optional<std::vector<double>>& calib) {
    auto index = parse_funcidx(path);
    FunctionData decoded;
    switch (index.bytes_per_pair) {
        case 2: decoded = parse_funcdat2(path, index.pair_counts); break;
        case 4: decoded = parse_funcdat4(path, index.pair_counts); break;
        case 6: decoded = parse_funcdat6(path, index.pair_counts, prec, calib); break;
        case 8: decoded = parse_funcdat8(path, index.pair_counts, prec, calib); break;
        default:
            throw ParseError("The " + std::to_string(index.bytes_per_pair) + "-bytes format is not supported.");
    }
    Metadata metadata;
    if (polarity) {
        metadata.set("polarity", std::string(1, *polarity));
    }
    return DataFile(path, polarity ? "MS" : "UV", std::move(index.times), std::move(decoded.ylabels),
                    std::move(decoded.data), std::move(metadata));
}

}  // namespace elutra::corvane::masslynx
