#include "io/csv_plain_rows.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <sys/mman.h>

#include "io/error.hpp"
#include "io/ordered_pool.hpp"

namespace elutra::io {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
// Below this a chunk's thread costs more than it saves.
constexpr std::size_t min_chunk_bytes = std::size_t{4} << 20;

// Exact powers of ten: a double holds 10^0 ... 10^22 without rounding.
constexpr std::array<double, 23> powers_of_ten = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,
                                                  1e8,  1e9,  1e10, 1e11, 1e12, 1e13, 1e14, 1e15,
                                                  1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

bool is_digit(char c) { return static_cast<unsigned char>(c - '0') < 10; }

// The common cell "-ddd.ddd" with few enough digits that its value is an exact integer divided by
// an exact power of ten: one correctly rounded division then gives the correctly rounded value,
// bit for bit what the general parser returns. Returns the end of the number, or nullptr for any
// other text (which the general parser then reads).
const char* parse_short_decimal(const char* p, const char* end, double& value) {
    const bool negative = p != end && *p == '-';
    p += negative ? 1 : 0;
    const char* const first_digit = p;
    std::uint64_t mantissa = 0;
    for (; p != end && is_digit(*p); ++p) {
        mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
    }
    if (p == first_digit) {
        return nullptr;
    }
    std::size_t fraction_digits = 0;
    if (p != end && *p == '.') {
        const char* const first_fraction = ++p;
        for (; p != end && is_digit(*p); ++p) {
            mantissa = mantissa * 10 + static_cast<unsigned>(*p - '0');
        }
        fraction_digits = static_cast<std::size_t>(p - first_fraction);
        if (fraction_digits == 0) {
            return nullptr;
        }
    }
    constexpr std::uint64_t exact_integers = std::uint64_t{1} << 53;
    // 19 digits cannot overflow 64 bits.
    const auto digits = static_cast<std::size_t>(p - first_digit) - (fraction_digits > 0 ? 1 : 0);
    if (digits > 19 || mantissa > exact_integers || fraction_digits >= powers_of_ten.size()) {
        return nullptr;
    }
    const double magnitude = static_cast<double>(mantissa) / powers_of_ten[fraction_digits];
    value = negative ? -magnitude : magnitude;
    return p;
}

// Whether a line's content ends at p: at its line break, or at a CR just before one.
bool ends_line(const char* p, const char* end) {
    return p == end || *p == '\n' || (*p == '\r' && (p + 1 == end || p[1] == '\n'));
}

// The end of the cell starting at p: a comma or the end of the line's content. Cells are short:
// a plain loop beats a call to memchr per cell.
const char* cell_end(const char* p, const char* end) {
    while (!ends_line(p, end) && *p != ',') {
        ++p;
    }
    return p;
}

// The start of the next line, from the end of a line's content.
const char* next_line_start(const char* p, const char* end) {
    p += p != end && *p == '\r' ? 1 : 0;
    return p + (p != end ? 1 : 0);
}

const char* find_newline(const char* p, const char* end) {
    const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
    return newline == nullptr ? end : static_cast<const char*>(newline);
}

std::size_t line_count(std::string_view text) {
    std::size_t lines = 0;
    for (const char* p = text.data(); p != text.data() + text.size(); ++lines) {
        const char* const newline = find_newline(p, text.data() + text.size());
        p = newline == text.data() + text.size() ? newline : newline + 1;
    }
    return lines;
}

// Fresh pages fault in one at a time, a large part of a long import on a virtual machine; huge
// pages fault in 512 times less often. Only a hint: nothing changes where they are not available.
void ask_for_huge_pages(std::vector<double>& values) {
    constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(values.data());
    const std::uintptr_t end = begin + values.capacity() * sizeof(double);
    const std::uintptr_t aligned_begin = (begin + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t aligned_end = end & ~(huge_page - 1);
    if (aligned_end > aligned_begin) {
        ::madvise(reinterpret_cast<void*>(aligned_begin), aligned_end - aligned_begin, MADV_HUGEPAGE);
    }
}

// What becomes of each file column.
struct Target {
    enum class Kind : unsigned char { skip, number, text } kind = Kind::skip;
    std::size_t column = 0;  // in table.columns
};

// A run of whole lines of the text.
struct Chunk {
    std::string_view text;
    std::size_t first_line = 0;  // file line of its first line
    std::size_t lines = 0;
};

// The rows of one chunk, per table column.
struct ChunkResult {
    std::size_t rows = 0;
    std::vector<std::vector<double>> numbers;
    std::vector<std::vector<std::string>> texts;
    std::vector<bool> failed;  // whether a numeric column met a cell that is not a number
};

// Parses the lines of one chunk into columns of its own, reserved for capacity rows.
class ChunkParser {
public:
    ChunkParser(const std::vector<Target>& targets, const Chunk& chunk, std::size_t columns, std::size_t capacity,
                std::string_view source)
        : _targets(targets), _chunk(chunk), _source(source) {
        _result.numbers.resize(columns);
        _result.texts.resize(columns);
        _result.failed.resize(columns, false);
        for (const Target& target : targets) {
            if (target.kind == Target::Kind::number) {
                _result.numbers[target.column].reserve(capacity);
                ask_for_huge_pages(_result.numbers[target.column]);
            }
        }
    }

    ChunkResult parse(std::size_t max_rows) {
        const char* p = _chunk.text.data();
        const char* const end = p + _chunk.text.size();
        for (std::size_t line = _chunk.first_line; p != end && _result.rows < max_rows; ++line) {
            if (!ends_line(p, end)) {  // a blank line is no row
                p = parse_line(p, end, line);
                ++_result.rows;
            }
            p = next_line_start(p, end);
        }
        return std::move(_result);
    }

private:
    // Reads the line starting at p; returns the end of its content.
    const char* parse_line(const char* p, const char* end, std::size_t line) {
        for (std::size_t field = 0; field < _targets.size(); ++field) {
            const char* const stop = parse_cell(_targets[field], p, end);
            if (stop == end || *stop != ',') {
                pad(field + 1);
                return stop;
            }
            p = stop + 1;
        }
        std::size_t cells = _targets.size() + 1;
        for (; !ends_line(p, end); ++p) {
            cells += *p == ',' ? 1 : 0;
        }
        throw ParseError("Expected " + std::to_string(_targets.size()) + " fields on line " + std::to_string(line) +
                         " of " + std::string(_source) + ", saw " + std::to_string(cells));
    }

    // Stores the cell starting at p; returns its end (a comma or the end of the line's content).
    const char* parse_cell(const Target& target, const char* p, const char* end) {
        if (target.kind == Target::Kind::number) {
            double value = 0.0;
            const char* stop = parse_short_decimal(p, end, value);
            if (stop == nullptr || !(ends_line(stop, end) || *stop == ',')) {
                stop = cell_end(p, end);
                value = general_number(target.column, std::string_view(p, static_cast<std::size_t>(stop - p)));
            }
            store(target.column, value);
            return stop;
        }
        const char* const stop = cell_end(p, end);
        if (target.kind == Target::Kind::text) {
            _result.texts[target.column].emplace_back(p, stop);
        }
        return stop;
    }

    double general_number(std::size_t column, std::string_view cell) {
        const auto number = parse_number_cell(cell);
        if (!number) {
            _result.failed[column] = true;
        }
        return number.value_or(kNaN);
    }

    void store(std::size_t column, double value) { _result.numbers[column].push_back(value); }

    // The cells a short row lacks: empty.
    void pad(std::size_t from_field) {
        for (std::size_t field = from_field; field < _targets.size(); ++field) {
            const Target& target = _targets[field];
            if (target.kind == Target::Kind::number) {
                store(target.column, kNaN);
            } else if (target.kind == Target::Kind::text) {
                _result.texts[target.column].emplace_back();
            }
        }
    }

    const std::vector<Target>& _targets;
    const Chunk& _chunk;
    std::string_view _source;
    ChunkResult _result;
};

std::vector<Target> targets_of(const std::vector<int>& output_index, const CsvTable& table) {
    std::vector<Target> targets;
    targets.reserve(output_index.size());
    for (const int index : output_index) {
        if (index < 0) {
            targets.push_back({});
            continue;
        }
        const auto column = static_cast<std::size_t>(index);
        targets.push_back({table.columns[column].is_text ? Target::Kind::text : Target::Kind::number, column});
    }
    return targets;
}

// The text cut into about equal chunks, one per core (two at least, so that one core runs the
// same code as many), each starting at a line start. Every row after the first chunk's is copied
// once more when the chunks are joined: more chunks than cores would copy more for nothing.
std::vector<Chunk> cut_into_chunks(std::string_view text) {
    const std::size_t most = std::max<std::size_t>(2, core_count());
    const std::size_t count = std::clamp<std::size_t>(text.size() / min_chunk_bytes, 1, most);
    std::vector<Chunk> chunks;
    std::size_t start = 0;
    for (std::size_t i = 1; i <= count && start < text.size(); ++i) {
        std::size_t end = text.size();
        if (i < count) {
            const std::size_t newline = text.find('\n', std::max(start, text.size() / count * i));
            end = newline == std::string_view::npos ? text.size() : newline + 1;
        }
        chunks.push_back({text.substr(start, end - start)});
        start = end;
    }
    return chunks;
}

// run_in_order on every core, without a thread when there is a single task.
template <class Result, class Task>
std::vector<Result> in_order(std::size_t count, Task task) {
    if (count == 1) {
        std::vector<Result> results;
        results.push_back(task(0));
        return results;
    }
    return run_in_order<Result>(count, core_count(), task);
}

// Numbers the chunks' lines through the text; returns the number of lines.
std::size_t number_lines(std::vector<Chunk>& chunks, std::size_t first_line) {
    const auto line_counts =
        in_order<std::size_t>(chunks.size(), [&](std::size_t index) { return line_count(chunks[index].text); });
    std::size_t line = first_line;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        chunks[i].first_line = line;
        chunks[i].lines = line_counts[i];
        line += line_counts[i];
    }
    return line - first_line;
}

// The first chunk's columns, reserved for every row, become the table's; the others' rows follow.
void gather(std::vector<ChunkResult>& results, CsvTable& table) {
    for (std::size_t c = 0; c < table.columns.size(); ++c) {
        CsvColumn& column = table.columns[c];
        column.numbers = std::move(results.front().numbers[c]);
        column.texts = std::move(results.front().texts[c]);
        for (auto result = results.begin() + 1; result != results.end(); ++result) {
            column.numbers.insert(column.numbers.end(), result->numbers[c].begin(), result->numbers[c].end());
            column.texts.insert(column.texts.end(), std::make_move_iterator(result->texts[c].begin()),
                                std::make_move_iterator(result->texts[c].end()));
        }
    }
    table.row_count = 0;
    for (const auto& result : results) {
        table.row_count += result.rows;
    }
}

}  // namespace

std::vector<bool> parse_plain_rows(const PlainRows& rows, const std::vector<int>& output_index, CsvTable& table) {
    const std::vector<Target> targets = targets_of(output_index, table);
    if (rows.text.empty()) {
        return std::vector<bool>(table.columns.size(), false);
    }
    // A row limit (a preview, a header) is met in order in one pass, without counting the lines.
    const bool limited = rows.max_rows != std::numeric_limits<std::size_t>::max();
    std::vector<Chunk> chunks = limited ? std::vector<Chunk>{{rows.text, rows.first_line}} : cut_into_chunks(rows.text);
    const std::size_t lines = limited ? 0 : number_lines(chunks, rows.first_line);
    auto results = in_order<ChunkResult>(chunks.size(), [&](std::size_t index) {
        const std::size_t capacity = index == 0 ? lines : chunks[index].lines;
        return ChunkParser(targets, chunks[index], table.columns.size(), capacity, rows.source).parse(rows.max_rows);
    });
    gather(results, table);
    std::vector<bool> failed(table.columns.size(), false);
    for (const auto& result : results) {
        std::transform(failed.begin(), failed.end(), result.failed.begin(), failed.begin(), std::logical_or<>());
    }
    return failed;
}

}  // namespace elutra::io
