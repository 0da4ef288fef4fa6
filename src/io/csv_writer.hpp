#pragma once
// CSV text: comma separated, a field quoted only when it holds a comma, a double
// quote or a line break (inner quotes doubled).

#include <string>
#include <string_view>
#include <vector>

namespace elutra::io {

enum class LineEnd { lf, crlf };

class CsvWriter {
public:
    explicit CsvWriter(LineEnd line_end = LineEnd::lf) : _line_end(line_end) {}

    CsvWriter& field(std::string_view text);
    // A number in shortest round-trip text; NaN gives an empty cell.
    CsvWriter& number(double value);
    CsvWriter& end_row();
    CsvWriter& row(const std::vector<std::string>& fields);

    [[nodiscard]] const std::string& text() const { return _text; }
    [[nodiscard]] std::string take() { return std::move(_text); }

private:
    void separate();

    std::string _text;
    LineEnd _line_end;
    bool _row_started = false;
};

// One field as it stands in CSV text.
std::string quote_csv_field(std::string_view text);

}  // namespace elutra::io
