/*
 * Turns CSV text into a table of named numeric and text columns. parse_csv calls parse_into, which
 * reads the header through CsvTokenizer and dedup_header_names and builds the column list. It then
 * hands the data rows to parse_plain_rows, and reads them row by row with the tokenizer only when
 * that returns nothing. Each numeric column that meets a cell parse_number_cell rejects is
 * reported back, and parse_csv then parses the whole text again with those columns read as text.
 * read_csv and read_csv_header feed file bytes into this same path; read_csv_header reads only up
 * to the end of the header row.
 */
#include "io/csv_reader.hpp"
#include "io/number_text.hpp"

#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <deque>
#include <fstream>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <utility>

#include "io/csv_plain_rows.hpp"
#include "io/file_bytes.hpp"
#include "io/error.hpp"
#include "io/text.hpp"

namespace elutra::io {
namespace {

// Fills numeric cells that are empty, NA-like or not numbers, so a numeric column keeps one value
// per row.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Splits text into rows of cells. Quote-free rows are cut in place; quoted cells
// are unescaped into owned storage that lives until the next row.
class CsvTokenizer {
public:
    // Only the UTF-8 mark is removed, and no line is consumed by it, so line numbers in errors
    // still match the file.
    CsvTokenizer(std::string_view text, std::string_view source) : _text(text), _source(source) {
        if (_text.substr(0, 3) == "\xEF\xBB\xBF") {
            _text.remove_prefix(3);  // UTF-8 byte-order mark
        }
    }

    // Next non-blank row, or false at the end. line_number() is then the row's first line.
    bool next_row(std::vector<std::string_view>& cells) {
        while (_pos < _text.size()) {
            // _row_line is set before reading, so a quoted row that spans several lines reports
            // the line it began on.
            _row_line = ++_line;
            cells.clear();
            _owned.clear();
            read_row(cells);
            // A blank line, or one holding only a CR, splits into exactly one empty cell and is
            // skipped; a line such as "," gives two empty cells and is returned.
            if (!(cells.size() == 1 && cells.front().empty())) {
                return true;
            }
        }
        return false;
    }

    [[nodiscard]] std::size_t line_number() const { return _row_line; }
    // The text after the rows read so far, and the file line it starts on.
    [[nodiscard]] std::string_view rest() const { return _text.substr(std::min(_pos, _text.size())); }
    // _line already counts every line consumed, so the unread text starts on the line after it.
    [[nodiscard]] std::size_t next_line() const { return _line + 1; }

private:
    void read_row(std::vector<std::string_view>& cells) {
        // The row ends at the next line break or at the end of the text. A line holding any quote
        // goes to the quoted reader, which rescans from _pos and may run past this break.
        std::size_t end = _text.find('\n', _pos);
        if (end == std::string_view::npos) {
            end = _text.size();
        }
        const std::string_view line = _text.substr(_pos, end - _pos);
        if (line.find('"') == std::string_view::npos) {
            split_plain(strip_cr(line), cells);
            // When the last line has no break, _pos lands one past the end; next_row's loop stops
            // there and rest() clamps it with min.
            _pos = end + 1;
            return;
        }
        read_quoted_row(cells);
    }

    // Only a CR right before the break is removed, so CRLF and LF lines split the same.
    static std::string_view strip_cr(std::string_view line) {
        if (!line.empty() && line.back() == '\r') {
            line.remove_suffix(1);
        }
        return line;
    }

    // Every comma ends a cell and the rest of the line is always the last cell, so n commas give
    // n+1 cells: "a,,b" gives "a", "" and "b".
    static void split_plain(std::string_view line, std::vector<std::string_view>& cells) {
        std::size_t start = 0;
        for (;;) {
            const std::size_t comma = line.find(',', start);
            if (comma == std::string_view::npos) {
                cells.push_back(line.substr(start));
                return;
            }
            cells.push_back(line.substr(start, comma - start));
            start = comma + 1;
        }
    }

    // The general path: fields may be quoted and hold commas, quotes and line breaks.
    void read_quoted_row(std::vector<std::string_view>& cells) {
        // Fields are built in an owned string because unescaping changes their bytes.
        std::string field;
        bool in_quotes = false;
        bool was_quoted = false;
        auto finish_field = [&] {
            _owned.push_back(std::move(field));
            cells.emplace_back(_owned.back());
            field.clear();
            was_quoted = false;
        };
        while (_pos < _text.size()) {
            const char c = _text[_pos++];
            if (in_quotes) {
                if (c == '"') {
                    // Inside quotes a doubled quote is one literal quote. A single quote closes
                    // the quoting, but the field goes on until a comma or a line break, so "ab"c
                    // reads as abc.
                    if (_pos < _text.size() && _text[_pos] == '"') {
                        field += '"';
                        ++_pos;
                    } else {
                        in_quotes = false;
                    }
                } else {
                    // A line break inside quotes belongs to the field and advances _line, keeping
                    // later line numbers in step with the file.
                    if (c == '\n') {
                        ++_line;
                    }
                    field += c;
                }
            } else if (c == '"' && field.empty() && !was_quoted) {
                in_quotes = true;
                was_quoted = true;
            } else if (c == ',') {
                finish_field();
            } else if (c == '\n') {
                break;
            } else if (c == '\r' && (_pos >= _text.size() || _text[_pos] == '\n')) {
                continue;
            } else {
                field += c;
            }
        }
        // Reaching the end inside quotes means the closing quote is missing, and the error names
        // the row's first line.
        if (in_quotes) {
            throw ParseError("Unterminated quoted field in " + std::string(_source) + " starting on line " +
                             std::to_string(_row_line));
        }
        // The last field is always finished, so a trailing comma yields a final empty cell.
        finish_field();
    }

    std::string_view _text;
    std::string_view _source;
    std::size_t _pos = 0;
    std::size_t _line = 0;
    std::size_t _row_line = 0;
    // A deque keeps each stored string in place as more are added, so the views already pushed
    // into cells stay valid until the next row clears it.
    std::deque<std::string> _owned;
};

bool is_na_token(std::string_view cell) {
    // Only these exact spellings count, after trimming; "na" or "Null" goes on to parse_decimal
    // like any other cell.
    static constexpr std::array<std::string_view, 8> tokens = {"NA", "N/A", "n/a", "#N/A", "NULL", "null", "None", "<NA>"};
    return std::find(tokens.begin(), tokens.end(), cell) != tokens.end();
}

// Only spaces and tabs are trimmed, from both ends; any other whitespace is left for parse_decimal
// to judge.
std::string_view trim_blanks(std::string_view cell) {
    while (!cell.empty() && (cell.front() == ' ' || cell.front() == '\t')) {
        cell.remove_prefix(1);
    }
    while (!cell.empty() && (cell.back() == ' ' || cell.back() == '\t')) {
        cell.remove_suffix(1);
    }
    return cell;
}

// One pass over the text. Returns the names of numeric columns that met a non-number,
// so the caller can read them again as text.
std::vector<std::string> parse_into(std::string_view text, const CsvReadOptions& options,
                                    const std::unordered_set<std::string>& text_columns,
                                    std::string_view source, CsvTable& table) {
    CsvTokenizer tokenizer(text, source);
    std::vector<std::string_view> cells;
    // The table is reset first, so the second pass in parse_csv starts empty. Empty or all-blank
    // text leaves no columns and a row_count of 0.
    table = CsvTable{};
    if (!tokenizer.next_row(cells)) {
        return {};
    }
    // Header cells are copied into owned strings because their views die with the next row.
    const std::vector<std::string> names =
        dedup_header_names(std::vector<std::string>(cells.begin(), cells.end()));
    // Per file column: its index in table.columns, or -1 when it is dropped.
    std::vector<int> output_index;
    for (const auto& name : names) {
        // A dropped column still takes a slot, so output_index lines up with file columns for
        // every row; its cells are never parsed.
        if (options.keep_column && !options.keep_column(name)) {
            output_index.push_back(-1);
            continue;
        }
        output_index.push_back(static_cast<int>(table.columns.size()));
        CsvColumn column;
        column.name = name;
        // Text columns are chosen by final deduplicated name, so the second "a" must be named
        // "a.1" to read it as text.
        column.is_text = text_columns.contains(name);
        table.columns.push_back(std::move(column));
    }

    std::vector<std::string> failed;
    // Without a limit, max_rows is the largest size_t and never stops the row loop. A limit of 0
    // reads only the header.
    const std::size_t max_rows = options.max_rows.value_or(std::numeric_limits<std::size_t>::max());
    const PlainRows rows{tokenizer.rest(), tokenizer.next_line(), max_rows, source};
    // The plain path returns nothing when the rest of the text holds a quote. Otherwise it has
    // already filled every column and row_count, and its per-column flags are mapped back to
    // names.
    if (const auto plain_failed = parse_plain_rows(rows, output_index, table)) {
        for (std::size_t c = 0; c < table.columns.size(); ++c) {
            if ((*plain_failed)[c]) {
                failed.push_back(table.columns[c].name);
            }
        }
        return failed;
    }
    std::vector<bool> column_failed(table.columns.size(), false);
    // Columns sized once from the line count: growing them row by row copied long files' columns
    // over and over into fresh memory.
    const auto lines = static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n')) + 1;
    for (auto& column : table.columns) {
        if (!column.is_text) {
            column.numbers.reserve(std::min(lines, max_rows));
        }
    }
    // row_count is checked before reading, so a row past the limit is never tokenized.
    while (table.row_count < max_rows && tokenizer.next_row(cells)) {
        // A row with fewer cells than the header is allowed; only extra cells are an error.
        if (cells.size() > names.size()) {
            throw ParseError("Expected " + std::to_string(names.size()) + " fields on line " +
                             std::to_string(tokenizer.line_number()) + " of " + std::string(source) + ", saw " +
                             std::to_string(cells.size()));
        }
        for (std::size_t i = 0; i < names.size(); ++i) {
            const int out = output_index[i];
            if (out < 0) {
                continue;
            }
            CsvColumn& column = table.columns[static_cast<std::size_t>(out)];
            // Missing trailing cells read as empty: an empty string in a text column, NaN in a
            // numeric one.
            const std::string_view cell = i < cells.size() ? cells[i] : std::string_view{};
            if (column.is_text) {
                column.texts.emplace_back(cell);
                continue;
            }
            const auto number = parse_number_cell(cell);
            // Each failing column is named once, at its first bad cell. That cell still gets NaN,
            // so the column keeps one value per row.
            if (!number && !column_failed[static_cast<std::size_t>(out)]) {
                column_failed[static_cast<std::size_t>(out)] = true;
                failed.push_back(column.name);
            }
            column.numbers.push_back(number.value_or(kNaN));
        }
        ++table.row_count;
    }
    return failed;
}

}  // namespace

// Linear search: the first column with that name wins, and null is returned when none has it.
const CsvColumn* CsvTable::find(std::string_view name) const {
    const auto it = std::find_if(columns.begin(), columns.end(), [&](const CsvColumn& c) { return c.name == name; });
    return it == columns.end() ? nullptr : &*it;
}

// Reuses the const search; casting away const on its result only restores the constness *this
// already has.
CsvColumn* CsvTable::find(std::string_view name) {
    return const_cast<CsvColumn*>(std::as_const(*this).find(name));
}

std::vector<std::string> CsvTable::names() const {
    std::vector<std::string> result;
    result.reserve(columns.size());
    for (const auto& column : columns) {
        result.push_back(column.name);
    }
    return result;
}

// Empty names are filled first with their zero-based file index, so ",x," gives "Unnamed: 0", "x"
// and "Unnamed: 2".
std::vector<std::string> dedup_header_names(std::vector<std::string> names) {
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (names[i].empty()) {
            names[i] = "Unnamed: " + std::to_string(i);
        }
    }
    // How many times each name has been handed out; a taken name is bumped with
    // ".{count}" until the result is free.
    std::unordered_map<std::string, std::size_t> counts;
    for (auto& name : names) {
        // Example: "a","a","a.1" gives "a", then "a.1" because a's count was 1, and then the
        // original "a.1" is already taken and becomes "a.1.1". Each bump also raises the count of
        // the name it left, so a further "a" would try "a.2".
        std::size_t current = counts[name];
        while (current > 0) {
            counts[name] = current + 1;
            name = name + "." + std::to_string(current);
            current = counts[name];
        }
        counts[name] = current + 1;
    }
    return names;
}

// Empty and NA-like cells give NaN, a value rather than a failure; any other cell is up to
// parse_decimal, whose nullopt marks the column as not numeric.
std::optional<double> parse_number_cell(std::string_view cell) {
    cell = trim_blanks(cell);
    if (cell.empty() || is_na_token(cell)) {
        return kNaN;
    }
    return parse_decimal(cell);
}

// There are at most two passes. The second reads the failing columns as text; its result is
// ignored because every other numeric column already parsed each of its cells in the first pass.
CsvTable parse_csv(std::string_view text, const CsvReadOptions& options, std::string_view source) {
    std::unordered_set<std::string> text_columns(options.text_columns.begin(), options.text_columns.end());
    CsvTable table;
    const auto failed = parse_into(text, options, text_columns, source, table);
    if (!failed.empty()) {
        // Columns holding words are kept as written, like any text column.
        text_columns.insert(failed.begin(), failed.end());
        parse_into(text, options, text_columns, source, table);
    }
    return table;
}

// bytes outlives the parse because a mapped file's view points into it; the returned table holds
// its own strings and numbers.
CsvTable read_csv(const std::filesystem::path& path, const CsvReadOptions& options) {
    const FileBytes bytes(path);
    // A UTF-8 byte-order mark is skipped by the parser; only UTF-16 needs converting.
    if (has_utf16_mark(bytes.view())) {
        return parse_csv(decode_text(bytes.view()), options, path.string());
    }
    return parse_csv(bytes.view(), options, path.string());
}

namespace {

// max_rows 0 stops the row loop before any data row, so only the header is turned into names.
std::vector<std::string> header_names(std::string_view head, const std::filesystem::path& path) {
    CsvReadOptions header_only;
    header_only.max_rows = 0;
    return parse_csv(decode_text(head), header_only, path.string()).names();
}

}  // namespace

// If the file can't be opened, a missing path gives FileNotFound and any other cause gives Error.
std::vector<std::string> read_csv_header(const std::filesystem::path& path) {
    std::ifstream stream(path, std::ios::binary);
    if (!stream) {
        if (!std::filesystem::exists(path)) {
            throw FileNotFound("No such file: " + path.string());
        }
        throw Error("Could not open " + path.string());
    }
    // Read until the first line break outside quotes; a header is rarely longer than a few KB.
    std::string head;
    std::string chunk(4096, '\0');
    // in_quotes carries across chunks, so a quoted header cell holding a line break, or crossing a
    // chunk edge, does not end the header early. A doubled quote toggles twice and leaves it
    // unchanged.
    bool in_quotes = false;
    while (stream) {
        stream.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
        const auto got = static_cast<std::size_t>(stream.gcount());
        // Only the first chunk is checked, since the mark can stand only at the start of the file.
        if (head.empty() && has_utf16_mark(std::string_view(chunk.data(), got))) {
            // Line breaks and quotes are two bytes wide there: decode the whole file instead.
            CsvReadOptions header_only;
            header_only.max_rows = 0;
            return read_csv(path, header_only).names();
        }
        for (std::size_t i = 0; i < got; ++i) {
            if (chunk[i] == '"') {
                in_quotes = !in_quotes;
            } else if (chunk[i] == '\n' && !in_quotes) {
                // The head keeps the line break itself and stops there, so the rest of the file is
                // never read.
                head.append(chunk, 0, i + 1);
                return header_names(head, path);
            }
        }
        head.append(chunk, 0, got);
    }
    // With no unquoted line break the whole file is the header; an empty file gives no names.
    return header_names(head, path);
}

}  // namespace elutra::io
