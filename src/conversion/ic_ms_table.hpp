#pragma once
// Cutting the chromatogram table out of an IC-MS text export.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace elutra::conversion {

using Row = std::vector<std::string>;

struct ChromatogramTable {
    std::optional<Row> header;             // present when the first row holds a non-number
    std::optional<std::vector<Row>> rows;  // absent when no table was found
};

// The table after the first line containing "Chromatogram Data:", up to the first
// blank or short line after at least one row.
ChromatogramTable extract_chromatogram_table(const std::filesystem::path& path);
ChromatogramTable extract_chromatogram_table_from_text(std::string_view text);

// Fields of one line: split at tabs, else commas (both keep empty fields), else runs of white space.
Row split_row(std::string_view line);
// Whether a field reads completely as a decimal number (or nan/inf/infinity in any case).
bool is_number(std::string_view field);

}  // namespace elutra::conversion
