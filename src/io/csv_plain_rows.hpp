#pragma once
// The data rows of a CSV text without quotes: one row per line, cells cut at commas. Long texts
// are cut at line starts into chunks parsed on all cores; the result is that of one pass.

#include <cstddef>
#include <optional>
#include <string_view>
#include <vector>

#include "io/csv_reader.hpp"

namespace elutra::io {

struct PlainRows {
    std::string_view text;      // starts at a line start
    std::size_t first_line = 1; // the file line of its first line, for error messages
    std::size_t max_rows = 0;
    std::string_view source;
};

// Nothing when the text holds a '"' (the caller's quote-aware parser reads it). Otherwise appends
// the rows to table.columns: output_index gives, per file column, its index in
// table.columns or -1 to drop it; table.columns say which are text. Sets table.row_count.
// Returns, per table column, whether a numeric one met a cell that is not a number (it
// then holds NaN there). ParseError naming the line for a row with more cells than the header.
std::optional<std::vector<bool>> parse_plain_rows(const PlainRows& rows, const std::vector<int>& output_index,
                                                   CsvTable& table);

}  // namespace elutra::io
