#include "io/csv_plain_rows.hpp"

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <sys/mman.h>
#include <unistd.h>

#include "io/csv_cell_ends.hpp"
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

// The start of the next line, from the end of a line's content.
const char* next_line_start(const char* p, const char* end) {
    p += p != end && *p == '\r' ? 1 : 0;
    return p + (p != end ? 1 : 0);
}

// Lines, counting a last one without a line break, and whether they hold a quote.
struct Lines {
    std::size_t count = 0;
    bool quote = false;
};

Lines lines_of(std::string_view text) {
    const LineBreaks breaks = scan_line_breaks(text);
    return {breaks.count + (!text.empty() && text.back() != '\n' ? 1 : 0), breaks.quote};
}

// The lines of text holding its first max_rows rows (blank lines are no rows).
std::string_view first_rows(std::string_view text, std::size_t max_rows) {
    const char* p = text.data();
    const char* const end = p + text.size();
    for (std::size_t rows = 0; p != end && rows < max_rows;) {
        rows += ends_line(p, end) ? 0 : 1;
        const void* newline = std::memchr(p, '\n', static_cast<std::size_t>(end - p));
        p = newline == nullptr ? end : static_cast<const char*>(newline) + 1;
    }
    return text.substr(0, static_cast<std::size_t>(p - text.data()));
}

// Fresh pages fault in one at a time, most of a long import's time on a virtual machine: the
// columns ask for huge pages (512 times fewer faults) and have them all mapped in one call. Only
// hints: nothing changes where either is not available.
void map_in_advance(std::vector<double>& values) {
    constexpr std::uintptr_t huge_page = std::uintptr_t{2} << 20;
    const auto begin = reinterpret_cast<std::uintptr_t>(values.data());
    const std::uintptr_t end = begin + values.capacity() * sizeof(double);
    const std::uintptr_t aligned_begin = (begin + huge_page - 1) & ~(huge_page - 1);
    const std::uintptr_t aligned_end = end & ~(huge_page - 1);
    if (aligned_end > aligned_begin) {
        ::madvise(reinterpret_cast<void*>(aligned_begin), aligned_end - aligned_begin, MADV_HUGEPAGE);
    }
#ifdef MADV_POPULATE_WRITE
    const std::uintptr_t page = static_cast<std::uintptr_t>(::sysconf(_SC_PAGESIZE));
    const std::uintptr_t page_begin = begin & ~(page - 1);
    ::madvise(reinterpret_cast<void*>(page_begin), end - page_begin, MADV_POPULATE_WRITE);
#endif
}

// A run of whole lines of the text; its rows go to the table from row first_row on.
struct Chunk {
    std::string_view text;
    std::size_t first_line = 0;  // file line of its first line
    std::size_t first_row = 0;   // the lines of the chunks before it: room for all their rows
};

// What becomes of each file column in one chunk: where its rows go.
struct Sink {
    enum class Kind : unsigned char { skip, number, text } kind = Kind::skip;
    std::size_t column = 0;  // in table.columns
    double* numbers = nullptr;
    std::string* texts = nullptr;
};

struct ChunkResult {
    std::size_t rows = 0;
    std::vector<bool> failed;  // per table column: whether a numeric one met a cell that is not a number
};

// Parses the lines of one chunk straight into the table's columns, from the chunk's first row on.
class ChunkParser {
public:
    ChunkParser(std::vector<Sink> sinks, const Chunk& chunk, std::size_t columns, std::string_view source)
        : _sinks(std::move(sinks)), _chunk(chunk), _ends(chunk.text), _source(source) {
        _result.failed.resize(columns, false);
    }

    ChunkResult parse() {
        const char* p = _chunk.text.data();
        const char* const end = p + _chunk.text.size();
        for (std::size_t line = _chunk.first_line; p != end; ++line) {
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
        for (std::size_t field = 0; field < _sinks.size(); ++field) {
            const char* const stop = _ends.next(p);
            const bool last = stop == end || *stop == '\n';
            // A CR before the line break ends the line's content.
            const char* const cell_end = last && stop != p && stop[-1] == '\r' ? stop - 1 : stop;
            store(_sinks[field], p, cell_end);
            if (last) {
                pad(field + 1);
                return cell_end;
            }
            p = stop + 1;
        }
        std::size_t cells = _sinks.size() + 1;
        for (; !ends_line(p, end); ++p) {
            cells += *p == ',' ? 1 : 0;
        }
        throw ParseError("Expected " + std::to_string(_sinks.size()) + " fields on line " + std::to_string(line) +
                         " of " + std::string(_source) + ", saw " + std::to_string(cells));
    }

    void store(const Sink& sink, const char* p, const char* cell_end) {
        if (sink.kind == Sink::Kind::number) {
            double value = 0.0;
            if (parse_short_decimal(p, cell_end, value) != cell_end) {
                value = general_number(sink.column, std::string_view(p, static_cast<std::size_t>(cell_end - p)));
            }
            sink.numbers[_result.rows] = value;
        } else if (sink.kind == Sink::Kind::text) {
            sink.texts[_result.rows].assign(p, cell_end);
        }
    }

    double general_number(std::size_t column, std::string_view cell) {
        const auto number = parse_number_cell(cell);
        if (!number) {
            _result.failed[column] = true;
        }
        return number.value_or(kNaN);
    }

    // The cells a short row lacks: empty.
    void pad(std::size_t from_field) {
        for (std::size_t field = from_field; field < _sinks.size(); ++field) {
            const Sink& sink = _sinks[field];
            if (sink.kind == Sink::Kind::number) {
                sink.numbers[_result.rows] = kNaN;
            } else if (sink.kind == Sink::Kind::text) {
                sink.texts[_result.rows].clear();
            }
        }
    }

    const std::vector<Sink> _sinks;
    const Chunk& _chunk;
    CellEnds _ends;
    std::string_view _source;
    ChunkResult _result;
};

// Per file column, where a chunk's rows go in the table.
std::vector<Sink> sinks_of(const std::vector<int>& output_index, CsvTable& table, std::size_t first_row) {
    std::vector<Sink> sinks;
    sinks.reserve(output_index.size());
    for (const int index : output_index) {
        if (index < 0) {
            sinks.push_back({});
            continue;
        }
        const auto column = static_cast<std::size_t>(index);
        CsvColumn& target = table.columns[column];
        if (target.is_text) {
            sinks.push_back({Sink::Kind::text, column, nullptr, target.texts.data() + first_row});
        } else {
            sinks.push_back({Sink::Kind::number, column, target.numbers.data() + first_row, nullptr});
        }
    }
    return sinks;
}

// The text cut into about equal chunks, one per core (two at least, so that one core runs the
// same code as many), each starting at a line start.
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

// Numbers the chunks' lines and rows through the text; returns the number of lines and whether
// they hold a quote (the chunks are then not numbered).
Lines number_lines(std::vector<Chunk>& chunks, std::size_t first_line) {
    const auto counts =
        in_order<Lines>(chunks.size(), [&](std::size_t index) { return lines_of(chunks[index].text); });
    Lines lines;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        chunks[i].first_line = first_line + lines.count;
        chunks[i].first_row = lines.count;
        lines.count += counts[i].count;
        lines.quote = lines.quote || counts[i].quote;
    }
    return lines;
}

// Room for one row per line in every kept column.
void make_room(CsvTable& table, std::size_t lines) {
    for (CsvColumn& column : table.columns) {
        if (column.is_text) {
            column.texts.resize(lines);
        } else {
            column.numbers.reserve(lines);
            map_in_advance(column.numbers);
            column.numbers.resize(lines);
        }
    }
}

template <class Values>
void move_rows(Values& values, std::size_t from, std::size_t count, std::size_t to) {
    const auto first = values.begin() + static_cast<std::ptrdiff_t>(from);
    std::move(first, first + static_cast<std::ptrdiff_t>(count), values.begin() + static_cast<std::ptrdiff_t>(to));
}

// Closes the gaps blank lines left after each chunk's rows and sets table.row_count.
void close_gaps(const std::vector<Chunk>& chunks, const std::vector<ChunkResult>& results, CsvTable& table) {
    std::size_t rows = 0;
    for (std::size_t i = 0; i < chunks.size(); ++i) {
        const std::size_t from = chunks[i].first_row;
        const std::size_t count = results[i].rows;
        for (CsvColumn& column : table.columns) {
            if (from == rows) {
                break;
            }
            if (column.is_text) {
                move_rows(column.texts, from, count, rows);
            } else {
                move_rows(column.numbers, from, count, rows);
            }
        }
        rows += count;
    }
    for (CsvColumn& column : table.columns) {
        column.numbers.resize(column.is_text ? 0 : rows);
        column.texts.resize(column.is_text ? rows : 0);
    }
    table.row_count = rows;
}

}  // namespace

std::optional<std::vector<bool>> parse_plain_rows(const PlainRows& rows, const std::vector<int>& output_index,
                                                   CsvTable& table) {
    if (rows.text.empty()) {
        return std::vector<bool>(table.columns.size(), false);
    }
    // A row limit (a preview, a header) is met in one pass over the lines holding those rows.
    const bool limited = rows.max_rows != std::numeric_limits<std::size_t>::max();
    std::vector<Chunk> chunks =
        limited ? std::vector<Chunk>{{first_rows(rows.text, rows.max_rows)}} : cut_into_chunks(rows.text);
    const Lines lines = number_lines(chunks, rows.first_line);
    if (lines.quote) {
        return std::nullopt;
    }
    make_room(table, lines.count);
    const auto results = in_order<ChunkResult>(chunks.size(), [&](std::size_t index) {
        return ChunkParser(sinks_of(output_index, table, chunks[index].first_row), chunks[index],
                           table.columns.size(), rows.source)
            .parse();
    });
    close_gaps(chunks, results, table);
    std::vector<bool> failed(table.columns.size(), false);
    for (const auto& result : results) {
        std::transform(failed.begin(), failed.end(), result.failed.begin(), failed.begin(), std::logical_or<>());
    }
    return failed;
}

}  // namespace elutra::io
