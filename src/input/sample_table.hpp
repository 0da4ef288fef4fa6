#pragma once
// One sample's chromatogram: named columns of equal length in a fixed order.
//
// "Sample Name" is a text column whose value is the same on every row, so it is
// stored once; every other column holds numbers (NaN for a missing value). The
// analysis reads columns by name as spans, and later steps add "rt_corr" or
// rewrite a column in place through the same names.

#include <cstddef>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace elutra::input {

inline constexpr std::string_view sample_name_column = "Sample Name";

class SampleTable {
public:
    SampleTable() = default;
    SampleTable(std::string sample_name, std::size_t row_count);

    [[nodiscard]] const std::string& sample_name() const { return _sample_name; }
    [[nodiscard]] std::size_t row_count() const { return _row_count; }

    // Every column name in table order, "Sample Name" included when it is placed.
    [[nodiscard]] std::vector<std::string> column_names() const;
    [[nodiscard]] bool has_column(std::string_view name) const;

    // The numbers of a numeric column. KeyError when the table has no such column
    // (or when it is the text column "Sample Name").
    [[nodiscard]] std::span<const double> column(std::string_view name) const;
    [[nodiscard]] std::span<double> column(std::string_view name);
    // Like column(), but an empty span with found == false instead of an error.
    struct Lookup {
        std::span<const double> values;
        bool found = false;
    };
    [[nodiscard]] Lookup find_column(std::string_view name) const;

    // Replaces the values of an existing numeric column (keeping its place) or
    // appends a new one after the last column. ValueError when the length differs
    // from the row count or the name is "Sample Name".
    void set_column(std::string name, std::vector<double> values);
    // Places "Sample Name" after the last column if it has no place yet.
    void add_sample_name_column();

private:
    struct Column {
        std::string name;
        std::vector<double> values;
        bool is_sample_name = false;
    };
    [[nodiscard]] const Column* find(std::string_view name) const;
    [[nodiscard]] Column* find(std::string_view name);

    std::string _sample_name;
    std::size_t _row_count = 0;
    std::vector<Column> _columns;
};

}  // namespace elutra::input
