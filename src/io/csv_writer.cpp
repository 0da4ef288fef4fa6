/*
 * Builds CSV text in one growing string. field and number each call separate, which puts a comma
 * before every field but a row's first; end_row closes the row and resets that state. take moves
 * the finished text out.
 */
#include "io/csv_writer.hpp"

#include <cmath>

#include "io/number_text.hpp"

namespace elutra::io {

// Example: a"b becomes "a""b". Text without a comma, quote, CR or LF comes back unchanged.
std::string quote_csv_field(std::string_view text) {
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        return std::string(text);
    }
    std::string quoted = "\"";
    for (const char c : text) {
        if (c == '"') {
            quoted += '"';
        }
        quoted += c;
    }
    quoted += '"';
    return quoted;
}

void CsvWriter::separate() {
    if (_row_started) {
        _text += ',';
    }
    _row_started = true;
}

CsvWriter& CsvWriter::field(std::string_view text) {
    separate();
    if (text.find_first_of(",\"\r\n") == std::string_view::npos) {
        _text += text;
    } else {
        _text += quote_csv_field(text);
    }
    return *this;
}

CsvWriter& CsvWriter::number(double value) {
    separate();
    // NaN still takes its place in the row, as an empty cell.
    if (!std::isnan(value)) {
        append_double(_text, value);
    }
    return *this;
}

CsvWriter& CsvWriter::end_row() {
    _text += _line_end == LineEnd::crlf ? "\r\n" : "\n";
    _row_started = false;
    return *this;
}

CsvWriter& CsvWriter::row(const std::vector<std::string>& fields) {
    for (const auto& text : fields) {
        field(text);
    }
    return end_row();
}

}  // namespace elutra::io
