#pragma once
// CSV tables: a header row, then one row per line (RFC 4180 quoting, LF or CRLF).
//
// Header names: an empty cell is named "Unnamed: {zero-based index}" and a repeated
// name gets ".1", ".2", ... (a generated name that collides again is bumped again).
// Cells are numbers (64-bit floats, NaN for empty or NA-like cells) unless the caller
// asks for a column as text or the column holds something that is not a number.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elutra::io {

struct CsvColumn {
    std::string name;
    bool is_text = false;
    std::vector<double> numbers;     // filled when !is_text
    std::vector<std::string> texts;  // filled when is_text: cells exactly as written (unquoted)
};

struct CsvTable {
    std::vector<CsvColumn> columns;
    std::size_t row_count = 0;

    [[nodiscard]] const CsvColumn* find(std::string_view name) const;
    [[nodiscard]] CsvColumn* find(std::string_view name);
    [[nodiscard]] std::vector<std::string> names() const;
};

struct CsvReadOptions {
    // Read at most this many data rows.
    std::optional<std::size_t> max_rows;
    // Columns (by final header name) to keep as text, e.g. sample names.
    std::vector<std::string> text_columns;
    // Only columns whose final header name passes are kept; others are not parsed.
    std::function<bool(std::string_view)> keep_column;
};

// The header names after the naming rules above.
std::vector<std::string> dedup_header_names(std::vector<std::string> raw_names);

// source names the file in error messages.
CsvTable parse_csv(std::string_view text, const CsvReadOptions& options = {},
                   std::string_view source = "CSV text");
CsvTable read_csv(const std::filesystem::path& path, const CsvReadOptions& options = {});
// Only the header row, read without loading the rest of the file.
std::vector<std::string> read_csv_header(const std::filesystem::path& path);

// Parses one numeric cell: surrounding blanks ignored, empty and NA-like cells give NaN.
// Returns nullopt when the cell is not a number.
std::optional<double> parse_number_cell(std::string_view cell);

}  // namespace elutra::io
