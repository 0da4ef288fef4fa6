/*
 * Decodes the raw export text, drops bytes that are not valid UTF-8, finds the first line
 * containing kMarker, then collects the rows below it as split by split_row. Lines with fewer than
 * two fields are skipped until the first row is found, and after that such a line ends the table.
 * If any field of the first row fails is_number, that row becomes the header; otherwise every row
 * is data. A missing marker, or a marker with no row below it, gives a table whose rows are
 * absent, which callers treat as nothing to convert.
 */
#include "conversion/ic_ms_table.hpp"

#include <algorithm>
#include <cctype>
#include <cstdlib>

#include "io/text.hpp"
#include "io/text_file.hpp"

namespace elutra::conversion {
namespace {

constexpr std::string_view kMarker = "Chromatogram Data:";

// Every separator starts a new field, so "a,,b" gives three fields with an empty middle one, and a
// trailing separator gives an empty last field; each field is trimmed on its own.
Row split_at(std::string_view line, char separator) {
    Row fields;
    std::size_t start = 0;
    for (;;) {
        const auto position = line.find(separator, start);
        fields.emplace_back(io::trim(line.substr(start, position == std::string_view::npos ? std::string_view::npos
                                                                                       : position - start)));
        if (position == std::string_view::npos) {
            return fields;
        }
        start = position + 1;
    }
}

bool equals_ignoring_case(std::string_view a, std::string_view b) {
    // The size check comes first so std::equal never reads past the end of b; letters are folded
    // one byte at a time with std::tolower.
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
           });
}

// Accepts digits with an optional fraction ("12", "12.", ".5") and needs at least one digit in
// all. An exponent, if present, must carry digits, so "1e5" passes while "1e" and "." fail. Signs
// are handled by is_number, not here.
bool is_decimal(std::string_view text) {
    std::size_t i = 0;
    std::size_t digits = 0;
    while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
        ++i, ++digits;
    }
    if (i < text.size() && text[i] == '.') {
        ++i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i, ++digits;
        }
    }
    if (digits == 0) {
        return false;
    }
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '+' || text[i] == '-')) {
            ++i;
        }
        const std::size_t exponent_start = i;
        while (i < text.size() && std::isdigit(static_cast<unsigned char>(text[i]))) {
            ++i;
        }
        if (i == exponent_start) {
            return false;
        }
    }
    // Anything left after the number makes it fail: "12abc" stops at 'a', and i is then less than
    // the size.
    return i == text.size();
}

}  // namespace

Row split_row(std::string_view line) {
    line = io::trim(line);
    if (line.empty()) {
        return {};
    }
    // A tab takes priority over a comma, so "1,5\t2" splits into the two fields "1,5" and "2".
    if (line.find('\t') != std::string_view::npos) {
        return split_at(line, '\t');
    }
    if (line.find(',') != std::string_view::npos) {
        return split_at(line, ',');
    }
    return io::split_whitespace(line);
}

bool is_number(std::string_view field) {
    field = io::trim(field);
    // Only one leading sign is removed, so "-inf" and "+1.5" pass while "--1" fails.
    if (!field.empty() && (field.front() == '+' || field.front() == '-')) {
        field.remove_prefix(1);
    }
    if (equals_ignoring_case(field, "nan") || equals_ignoring_case(field, "inf") ||
        equals_ignoring_case(field, "infinity")) {
        return true;
    }
    return is_decimal(field);
}

ChromatogramTable extract_chromatogram_table_from_text(std::string_view raw_text) {
    const std::string text = io::drop_invalid_utf8(io::decode_text(raw_text));
    const auto lines = io::split_lines(text);
    const auto marker = std::find_if(lines.begin(), lines.end(),
                                     [](std::string_view line) { return line.find(kMarker) != std::string_view::npos; });
    if (marker == lines.end()) {
        return {};
    }
    std::vector<Row> rows;
    for (auto line = std::next(marker); line != lines.end(); ++line) {
        Row fields = split_row(*line);
        // Example: marker, blank line, "Time\tSignal", "0.1\t5", blank line. The first blank line
        // is skipped because no row exists yet, the next two lines are collected, and the last
        // blank line ends the table.
        if (fields.size() < 2) {
            if (!rows.empty()) {
                break;
            }
            continue;
        }
        rows.push_back(std::move(fields));
    }
    if (rows.empty()) {
        return {};
    }
    // "Time" is not a number, so in the example above it heads the table; a first row of "0.1" and
    // "5" would instead stay as data with no header.
    const bool has_header = std::any_of(rows.front().begin(), rows.front().end(),
                                        [](const std::string& field) { return !is_number(field); });
    if (!has_header) {
        return {std::nullopt, std::move(rows)};
    }
    Row header = std::move(rows.front());
    rows.erase(rows.begin());
    return {std::move(header), std::move(rows)};
}

ChromatogramTable extract_chromatogram_table(const std::filesystem::path& path) {
    return extract_chromatogram_table_from_text(io::read_text_file(path));
}

}  // namespace elutra::conversion
