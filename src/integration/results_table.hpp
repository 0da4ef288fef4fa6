#pragma once
// The results table "results_peak_area.csv": one row per integrated sample, in the
// order samples were integrated across runs, and one column per compound in the
// order compound names first appeared.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "io/csv_reader.hpp"
#include "io/csv_writer.hpp"

namespace elutra::integration {

// One sample's areas, compound name to the first area of its record (NaN, an
// empty cell, when the analysis returned none). A name set twice keeps its first place and takes the
// later value, so the last group that holds a compound wins.
class ResultsRow {
public:
    explicit ResultsRow(std::string sample_name) : _sample_name(std::move(sample_name)) {}

    void set(const std::string& compound, double area);
    [[nodiscard]] const std::string& sample_name() const { return _sample_name; }
    [[nodiscard]] const std::vector<std::pair<std::string, double>>& areas() const { return _areas; }

private:
    std::string _sample_name;
    std::vector<std::pair<std::string, double>> _areas;
};

class ResultsTable {
public:
    // A cell of an earlier run's file is kept as it was read: a number, or the text
    // of a column that did not read as numbers.
    using Cell = std::variant<double, std::string>;

    ResultsTable() = default;
    // The table as read back from an earlier run ("Sample Name" read as text).
    explicit ResultsTable(const io::CsvTable& table);

    // Sample names compare as text, so "001" is not "1".
    [[nodiscard]] bool contains(std::string_view sample_name) const;
    // Compound columns after "Sample Name", in order.
    [[nodiscard]] const std::vector<std::string>& compounds() const { return _compounds; }
    [[nodiscard]] std::size_t row_count() const { return _rows.size(); }
    // The sample of the last row; empty for an empty table.
    [[nodiscard]] std::string last_sample_name() const { return _rows.empty() ? std::string{} : _rows.back().sample_name; }

    // Adds the row at the end; compounds new to the table become new columns at the
    // right, in the row's order, and stay empty in earlier rows.
    void append(const ResultsRow& row);
    // Puts the row in place of the row of the same sample, which keeps its place; compounds new to
    // the table become new columns at the right. ValueError when no row holds the sample.
    void replace(const ResultsRow& row);

    // Header and rows; empty cells for NaN and for compounds a row does not have.
    [[nodiscard]] std::string csv_text() const;
    // Replaces the file whole.
    void write(const std::filesystem::path& path) const;
    // Brings the file up to date with this table after rows were appended. The first save, and one
    // after a row added columns, replaces the file whole; the others add the new rows at its end, so
    // a row costs the same in a long run as in a short one. With sync the file is on the disk when
    // it returns; without, an appended row survives a killed process but not a power loss.
    void save(const std::filesystem::path& path, bool sync);

private:
    struct Row {
        std::string sample_name;
        std::vector<Cell> cells;  // parallel to _compounds; shorter rows are empty at the end
    };

    std::size_t column_of(const std::string& compound);
    Row row_of(const ResultsRow& row);
    void write_row(io::CsvWriter& writer, const Row& row) const;

    // What the file holds since this table last saved it; nothing before the first save.
    std::size_t _rows_saved = 0;
    std::size_t _columns_saved = 0;
    bool _saved = false;

    std::vector<std::string> _compounds;
    std::vector<Row> _rows;
};

}  // namespace elutra::integration
