/*
 * Reads, edits and writes the results CSV. The constructor keeps every column except "Sample Name"
 * as a compound column and every cell as read. append and replace map a ResultsRow's areas onto
 * column indices through column_of, which adds unknown compounds at the right. save remembers how
 * much of the file is current, so it can either rewrite the whole file or append only the new
 * rows.
 */
#include "integration/results_table.hpp"

#include <algorithm>
#include <cmath>

#include "input/sample_table.hpp"
#include "io/csv_writer.hpp"
#include "io/error.hpp"
#include "io/number_text.hpp"
#include "io/text_file.hpp"

namespace elutra::integration {

void ResultsRow::set(const std::string& compound, double area) {
    // A linear search, so a compound set again keeps its first place.
    const auto found = std::find_if(_areas.begin(), _areas.end(), [&](const auto& item) { return item.first == compound; });
    if (found != _areas.end()) {
        found->second = area;
    } else {
        _areas.emplace_back(compound, area);
    }
}

ResultsTable::ResultsTable(const io::CsvTable& table) {
    const io::CsvColumn* names = table.find(input::sample_name_column);
    std::vector<const io::CsvColumn*> compound_columns;
    for (const auto& column : table.columns) {
        // Compares addresses to leave out the name column. Without one, every column is a compound
        // and each name stays empty.
        if (&column != names) {
            _compounds.push_back(column.name);
            compound_columns.push_back(&column);
        }
    }
    _rows.resize(table.row_count);
    for (std::size_t r = 0; r < table.row_count; ++r) {
        Row& row = _rows[r];
        if (names != nullptr) {
            // A name column that read as numbers is turned back into text with format_double.
            row.sample_name = names->is_text ? names->texts[r] : io::format_double(names->numbers[r]);
        }
        for (const io::CsvColumn* column : compound_columns) {
            row.cells.push_back(column->is_text ? Cell(column->texts[r]) : Cell(column->numbers[r]));
        }
    }
}

bool ResultsTable::contains(std::string_view sample_name) const {
    return std::any_of(_rows.begin(), _rows.end(), [&](const Row& row) { return row.sample_name == sample_name; });
}

// An unknown compound is added as the last column. Rows built earlier are then shorter than
// _compounds and write empty cells there.
std::size_t ResultsTable::column_of(const std::string& compound) {
    const auto found = std::find(_compounds.begin(), _compounds.end(), compound);
    if (found != _compounds.end()) {
        return static_cast<std::size_t>(found - _compounds.begin());
    }
    _compounds.push_back(compound);
    return _compounds.size() - 1;
}

ResultsTable::Row ResultsTable::row_of(const ResultsRow& row) {
    Row cells{row.sample_name(), {}};
    for (const auto& [compound, area] : row.areas()) {
        const std::size_t column = column_of(compound);
        if (cells.cells.size() <= column) {
            // Pads the gaps with NaN, which write as empty cells: with columns A, B, C, a row that
            // sets only C gets cells [NaN, NaN, area].
            cells.cells.resize(column + 1, Cell(std::nan("")));
        }
        cells.cells[column] = area;
    }
    return cells;
}

void ResultsTable::append(const ResultsRow& row) { _rows.push_back(row_of(row)); }

void ResultsTable::replace(const ResultsRow& row) {
    const auto found =
        std::find_if(_rows.begin(), _rows.end(), [&](const Row& r) { return r.sample_name == row.sample_name(); });
    if (found == _rows.end()) {
        throw ValueError("The results table holds no row of the sample " + row.sample_name() + ".");
    }
    *found = row_of(row);
    _saved = false;  // a row in the middle changed: the next save rewrites the file
}

void ResultsTable::write_row(io::CsvWriter& writer, const Row& row) const {
    writer.field(row.sample_name);
    for (std::size_t column = 0; column < _compounds.size(); ++column) {
        // Cells past the row's length belong to columns added after the row was built.
        if (column >= row.cells.size()) {
            writer.field("");
        } else if (const auto* text = std::get_if<std::string>(&row.cells[column])) {
            writer.field(*text);
        } else {
            writer.number(std::get<double>(row.cells[column]));
        }
    }
    writer.end_row();
}

std::string ResultsTable::csv_text() const {
    io::CsvWriter writer;
    writer.field(input::sample_name_column);
    for (const auto& compound : _compounds) {
        writer.field(compound);
    }
    writer.end_row();
    for (const Row& row : _rows) {
        write_row(writer, row);
    }
    return writer.take();
}

void ResultsTable::write(const std::filesystem::path& path) const { io::write_file_atomically(path, csv_text()); }

void ResultsTable::save(const std::filesystem::path& path, bool sync) {
    // The whole file is rewritten when it has never been saved, after a replace, or when the
    // number of columns changed since the last save, because the header no longer matches. A row
    // that brings a new compound therefore forces a rewrite.
    if (!_saved || _columns_saved != _compounds.size()) {
        write(path);  // always on the disk: an atomic replacement syncs before it renames
    } else {
        io::CsvWriter writer;
        // Only the rows added since the last save are appended, with no header.
        for (std::size_t row = _rows_saved; row < _rows.size(); ++row) {
            write_row(writer, _rows[row]);
        }
        io::append_to_file(path, writer.take(), sync);
    }
    // Records what the file now holds, so the next save can append.
    _saved = true;
    _rows_saved = _rows.size();
    _columns_saved = _compounds.size();
}

}  // namespace elutra::integration
