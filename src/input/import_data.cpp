/*
 * Reads each sample CSV into a SampleTable that keeps only the time column, the requested signal
 * traces and "Sample Name". A ColumnRequest filters headers while the reader parses. select() then
 * settles the final names by looking at all kept headers together. check_unique and check_numeric
 * reject clashing or non-numeric columns, and load_sample_file moves the numbers into the table.
 * read_data_concurrently runs load_sample_file over the file list through run_in_order, with every
 * worker sharing one request that is only read, and import_data adds the results table of earlier
 * runs.
 */
#include "input/import_data.hpp"

#include <algorithm>
#include <iostream>
#include <limits>
#include <utility>

#include "input/data_schema.hpp"
#include "io/ordered_pool.hpp"
#include "io/error.hpp"

namespace elutra::input {
namespace fs = std::filesystem;

namespace {

// The fallback time header: select() renames it to the requested time column only when no header
// already carries that exact name.
constexpr std::string_view export_time_header = "RT(minutes) - NOT USED BY IMPORT";

bool contains(const std::vector<std::string>& names, std::string_view name) {
    return std::find(names.begin(), names.end(), name) != names.end();
}

// What one load keeps of a file, and under which names.
class ColumnRequest {
public:
    // Both members are references, so the vectors passed in must outlive the request and every
    // load that uses it.
    ColumnRequest(const std::vector<std::string>& traces, const std::string& time_column)
        : _traces(traces), _time_column(time_column) {}

    // Whether a header (as the CSV reader names it) may end up in the table; the
    // final choice is made on all headers together in select().
    [[nodiscard]] bool may_keep(std::string_view header) const {
        // These three are kept under their raw header because select() compares them before any
        // cleaning.
        if (header == sample_name_column || header == export_time_header || header == _time_column) {
            return true;
        }
        const std::string cleaned = clean_header_name(header);
        // A header whose cleaned form ends in ".0" is also kept when cleaning it once more gives a
        // requested trace, so that select() can rename it.
        return wanted(cleaned) || (cleaned.ends_with(".0") && contains(_traces, clean_header_name(cleaned)));
    }

    [[nodiscard]] bool wanted(std::string_view name) const { return name == _time_column || contains(_traces, name); }

    [[nodiscard]] const std::vector<std::string>& traces() const { return _traces; }
    [[nodiscard]] const std::string& time_column() const { return _time_column; }

private:
    const std::vector<std::string>& _traces;
    const std::string& _time_column;
};

struct NamedColumn {
    std::string header;  // as the reader named it
    std::string name;    // as the table will name it
    io::CsvColumn* column;
};

// Linear scan over final names; select() calls it again after each renaming step, so it always
// sees the current names.
bool has_name(const std::vector<NamedColumn>& columns, std::string_view name) {
    return std::any_of(columns.begin(), columns.end(), [&](const NamedColumn& c) { return c.name == name; });
}

// Final names, in file order, of the columns the table keeps.
std::vector<NamedColumn> select(io::CsvTable& table, const ColumnRequest& request, const std::string& file) {
    std::vector<NamedColumn> columns;
    for (auto& column : table.columns) {
        columns.push_back({column.name, column.name, &column});
    }
    // Checked on raw names before cleaning, because export_time_header only matches the uncleaned
    // header; e.g. a file with only "RT(minutes) - NOT USED BY IMPORT" gets that column named "RT
    // (min)".
    if (!has_name(columns, request.time_column())) {
        for (auto& column : columns) {
            if (column.name == export_time_header) {
                column.name = request.time_column();
            }
        }
    }
    for (auto& column : columns) {
        column.name = clean_header_name(column.name);
    }
    // The time column must exist after renaming and cleaning; a missing trace is not an error and
    // is simply left out.
    if (!has_name(columns, request.time_column())) {
        throw KeyError("Expected time column '" + request.time_column() + "' in " + file);
    }
    // The ".0" form is renamed only when the trace has no exact column: with "1302" present, a
    // "1302.0" column keeps its name and is dropped below unless that name was itself requested.
    for (const auto& trace : request.traces()) {
        if (has_name(columns, trace)) {
            continue;
        }
        for (auto& column : columns) {
            if (column.name == trace + ".0") {
                column.name = trace;
            }
        }
    }
    // "Sample Name" is matched by its reader header, not its final name, so it survives even
    // though it is never a wanted name.
    std::erase_if(columns,
                  [&](const NamedColumn& c) { return c.header != sample_name_column && !request.wanted(c.name); });
    return columns;
}

// Pairwise scan that reports the first clash in file order and names both raw headers, which is
// more useful to the user than the shared final name alone.
void check_unique(const std::vector<NamedColumn>& columns, const std::string& file) {
    for (auto it = columns.begin(); it != columns.end(); ++it) {
        const auto twin = std::find_if(it + 1, columns.end(), [&](const NamedColumn& c) { return c.name == it->name; });
        if (twin != columns.end()) {
            throw ParseError("The columns '" + it->header + "' and '" + twin->header + "' of " + file +
                             " are both read as '" + it->name + "'; remove one of them.");
        }
    }
}

void check_numeric(const NamedColumn& column, const std::string& file) {
    // Columns the reader already stored as numbers pass unchecked; only columns it left as text
    // have every cell re-parsed.
    if (!column.column->is_text) {
        return;
    }
    const auto& texts = column.column->texts;
    for (std::size_t row = 0; row < texts.size(); ++row) {
        if (!io::parse_number_cell(texts[row])) {
            // The row is counted from 1 over data lines only, so the header line is not counted.
            throw ParseError("Column '" + column.header + "' of " + file + " holds text where numbers are expected: '" +
                             texts[row] + "' in data row " + std::to_string(row + 1) + ".");
        }
    }
}


SampleTable load_sample_file(const fs::path& folder_path, const std::string& file, const ColumnRequest& request) {
    io::CsvReadOptions options;
    // Only "Sample Name" is read as text; keep_column makes the reader skip every header that
    // may_keep rejects, so those columns are never parsed.
    options.text_columns = {std::string(sample_name_column)};
    options.keep_column = [&](std::string_view header) { return request.may_keep(header); };
    io::CsvTable csv = io::read_csv(folder_path / file, options);

    const std::vector<NamedColumn> columns = select(csv, request, file);
    check_unique(columns, file);
    // The table takes the reader's row count, and set_column later throws ValueError if any kept
    // column's length differs from it.
    SampleTable table(sample_name_of(file), csv.row_count);
    for (const auto& column : columns) {
        // A "Sample Name" column in the file is placed at its own position among the kept columns.
        if (column.header == sample_name_column) {
            table.add_sample_name_column();
            continue;
        }
        check_numeric(column, file);
        // Moves the numbers out of the CSV table, which is not used after this loop.
        table.set_column(column.name, std::move(column.column->numbers));
    }
    // Appends "Sample Name" last when the file had no such column; when it was already placed
    // above, this call does nothing.
    table.add_sample_name_column();
    return table;
}

}  // namespace

// Only the first run of digits counts; e.g. "run12_b3.csv" gives 12, and a name with no digit
// gives 0 because the loop never starts.
std::uint64_t numerical_sort_key(std::string_view filename) {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    const auto first = std::find_if(filename.begin(), filename.end(), is_digit);
    constexpr std::uint64_t largest = std::numeric_limits<std::uint64_t>::max();
    std::uint64_t key = 0;
    for (auto it = first; it != filename.end() && is_digit(*it); ++it) {
        const auto digit = static_cast<std::uint64_t>(*it - '0');
        // True exactly when key * 10 + digit would exceed the uint64 maximum, so the key saturates
        // at the maximum instead of wrapping around.
        if (key > (largest - digit) / 10) {
            return largest;
        }
        key = key * 10 + digit;
    }
    return key;
}

io::CsvTable read_results_table(const fs::path& results_file_path) {
    // A missing results file is not an error: the empty table with a "Sample Name" text column
    // lets later runs add rows to it.
    if (!fs::exists(results_file_path)) {
        io::CsvTable empty;
        empty.columns.push_back({std::string(sample_name_column), true, {}, {}});
        return empty;
    }
    io::CsvReadOptions options;
    options.text_columns = {std::string(sample_name_column)};
    return io::read_csv(results_file_path, options);
}

// The name is not checked for an extension; e.g. "S01.csv" gives "S01", and any name of four
// characters or fewer gives an empty string.
std::string sample_name_of(const std::string& file) { return file.size() > 4 ? file.substr(0, file.size() - 4) : ""; }

SampleTable read_sample_file(const fs::path& folder_path, const std::string& file,
                             const std::vector<std::string>& signal_columns, const std::string& time_column) {
    return load_sample_file(folder_path, file, ColumnRequest(signal_columns, time_column));
}

std::vector<SampleTable> read_data_concurrently(const fs::path& folder_path, const std::vector<std::string>& files,
                                                const std::vector<std::string>& signal_columns,
                                                const std::string& time_column) {
    // One request for all workers; the lambda captures it and the arguments by reference, and
    // run_in_order returns the tables in files order.
    const ColumnRequest request(signal_columns, time_column);
    return io::run_in_order<SampleTable>(files.size(), max_import_threads, [&](std::size_t index) {
        return load_sample_file(folder_path, files[index], request);
    });
}

ImportedData import_data(const fs::path& results_file_path, const fs::path& folder_path,
                         const std::vector<std::string>& csv_files, const std::vector<std::string>& signal_columns,
                         const std::string& time_column) {
    // Checked before anything is read, so an empty list touches neither the results file nor the
    // folder.
    if (csv_files.empty()) {
        throw ValueError("There are no sample files to import.");
    }
    ImportedData imported;
    imported.results_df = read_results_table(results_file_path);
    std::cout << "Reading data..." << std::endl;
    imported.data = read_data_concurrently(folder_path, csv_files, signal_columns, time_column);
    imported.time_column = time_column;
    imported.signal_columns = signal_columns;
    return imported;
}

}  // namespace elutra::input
