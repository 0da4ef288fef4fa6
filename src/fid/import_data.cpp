/*
 * Reads a folder of tab-separated chromatogram text exports into sample records and merges them
 * with the result file of earlier runs. read_folder takes the folder path, lists its ".txt"
 * entries and creates the output folders. It then hands each file to read_one_export, which splits
 * the text into lines, finds the "Chromatogram Data:" marker, splits the table below it, detects
 * the time and signal columns, parses the metadata above the marker and turns the two columns into
 * doubles. import_data gathers the records into a RunData for check_existing_jsons, scan_folder
 * reads the same way but drops each record, and read_export reads a single file with its messages
 * discarded. The ExportFolder passed down collects the missing-column lists and the column names
 * across all files.
 */
#include "fid/import_data.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>

#include "io/console.hpp"
#include "io/error.hpp"
#include "io/json.hpp"
#include "io/number_text.hpp"
#include "io/text.hpp"
#include "io/text_file.hpp"

namespace elutra::fid {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view whitespace = " \t\n\r\v\f";

// Works byte by byte; the cast to unsigned char keeps std::tolower defined for bytes above 127,
// such as those of UTF-8 text.
std::string lower(std::string_view text) {
    std::string out(text);
    for (char& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

// Compares in lower case, so "run.TXT" matches; names shorter than four characters never do.
bool ends_with_txt(std::string_view name) {
    return name.size() >= 4 && lower(name.substr(name.size() - 4)) == ".txt";
}

// Keeps empty fields: "a\t\tb" gives "a", "" and "b", "a\t" gives "a" and "", and empty text gives
// one empty part, so the result is never empty.
std::vector<std::string_view> split(std::string_view text, char separator) {
    std::vector<std::string_view> parts;
    std::size_t start = 0;
    while (true) {
        const auto end = text.find(separator, start);
        parts.push_back(text.substr(start, end == std::string_view::npos ? end : end - start));
        if (end == std::string_view::npos) return parts;
        start = end + 1;
    }
}

// Lines ended by LF, CR LF or CR; a final line end does not start another line.
std::vector<std::string> text_lines(std::string_view text) {
    std::vector<std::string> lines;
    std::string current;
    // Tells whether characters follow the last line end: "a\n" gives ["a"] but "a\n\n" gives ["a",
    // ""].
    bool open = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (c == '\n' || c == '\r') {
            lines.push_back(std::move(current));
            // A moved-from string has an unspecified value, so it is cleared before it collects
            // the next line.
            current.clear();
            open = false;
            // Skips the LF of a CR LF pair, so "a\r\nb" gives two lines, not three.
            if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
        } else {
            current.push_back(c);
            open = true;
        }
    }
    if (open) lines.push_back(std::move(current));
    return lines;
}

// A cell that neither parser accepts becomes NaN instead of failing the whole file.
double parse_cell(std::string_view cell, bool decimal_comma) {
    cell = io::trim(cell);
    return (decimal_comma ? io::parse_decimal_comma(cell) : io::parse_decimal(cell))
        .value_or(std::numeric_limits<double>::quiet_NaN());
}

std::string joined(const std::vector<std::string>& names) {
    std::string text;
    for (const auto& name : names) {
        if (!text.empty()) text += ", ";
        text += name;
    }
    return text;
}

// Plain substring search, so "retention time (min)" matches both "time" and "min".
bool contains_any(std::string_view text, std::initializer_list<std::string_view> keywords) {
    return std::any_of(keywords.begin(), keywords.end(),
                       [&](std::string_view keyword) { return text.find(keyword) != text.npos; });
}

// The text table of one export: header names and the split data rows.
struct TextTable {
    std::vector<std::string> header;
    std::vector<std::vector<std::string_view>> rows;
};

// What reading one export gave.
struct ExportFile {
    std::vector<std::string> lines;
    std::size_t marker = 0;  // line index of the table marker
};

// Only the first marker line counts; later marker lines are read as table rows.
std::optional<std::size_t> find_marker(const std::vector<std::string>& lines) {
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (is_table_marker(lines[i])) return i;
    }
    return std::nullopt;
}

// Throws ParseError with the reason when a row has more fields than the header has names.
TextTable split_table(const std::vector<std::string>& lines, std::size_t header_line) {
    TextTable table;
    for (const auto name : split(io::trim(lines[header_line]), '\t')) table.header.emplace_back(name);
    // The string_views in rows point into `lines`, so the table stays valid only while those lines
    // live.
    for (std::size_t i = header_line + 1; i < lines.size(); ++i) {
        const std::string_view row = io::trim(lines[i]);
        // Blank lines below the header are skipped; they do not end the table.
        if (row.empty()) continue;
        auto fields = split(row, '\t');
        // Rows shorter than the header are kept, and numeric_column gives their missing cells NaN;
        // only longer rows fail.
        if (fields.size() > table.header.size()) {
            throw ParseError("line " + std::to_string(i + 1) + " has " + std::to_string(fields.size()) +
                             " fields but the header names " + std::to_string(table.header.size()) +
                             " columns");
        }
        table.rows.push_back(std::move(fields));
    }
    return table;
}

// Yields one value per table row, so the time and signal columns stay aligned row by row.
Column numeric_column(const TextTable& table, std::size_t index, bool decimal_comma) {
    Column column{table.header[index], {}};
    column.values.reserve(table.rows.size());
    for (const auto& row : table.rows) {
        column.values.push_back(index < row.size() ? parse_cell(row[index], decimal_comma)
                                                   : std::numeric_limits<double>::quiet_NaN());
    }
    return column;
}

// The cells of the time and the signal column, to tell how the file writes its numbers.
std::vector<std::string_view> numeric_cells(const TextTable& table, const DetectedColumns& columns) {
    std::vector<std::string_view> cells;
    cells.reserve(2 * table.rows.size());
    for (const auto& row : table.rows) {
        // Both columns must already be detected; a row too short for a column adds no cell for it.
        for (const std::size_t index : {*columns.time, *columns.signal}) {
            if (index < row.size()) cells.push_back(row[index]);
        }
    }
    return cells;
}

// A column without a single number would come out as missing values everywhere downstream.
void warn_when_no_numbers(const Column& column, std::string_view filename, std::ostream& out) {
    // An empty column is not warned about, since std::all_of is true on no values.
    if (!column.values.empty() &&
        std::all_of(column.values.begin(), column.values.end(), [](double v) { return std::isnan(v); })) {
        out << "Warning: column '" << column.name << "' of " << filename
            << " holds no number in any row; all its values are NaN.\n";
    }
}

// Every line above `end` (the marker) is kept, each ended by '\n', for parse_metadata_block.
std::string metadata_text(const std::vector<std::string>& lines, std::size_t end) {
    std::string text;
    for (std::size_t i = 0; i < end; ++i) {
        text += lines[i];
        text += '\n';
    }
    return text;
}

// The error_code overload turns a failed status check into the same FileNotFound as a missing
// folder; entries come in directory iteration order, and a directory named "x.txt" is left out.
std::vector<fs::path> txt_entries(const fs::path& folder) {
    std::error_code error;
    if (!fs::is_directory(folder, error)) {
        throw FileNotFound("The folder " + folder.string() + " does not exist.");
    }
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (ends_with_txt(entry.path().filename().string()) && entry.is_regular_file()) {
            files.push_back(entry.path());
        }
    }
    return files;
}

// A given folder goes through the same cleaning as typed text: whitespace is trimmed, then every
// run of ' and " characters is stripped from both ends, so "'C:\data'" becomes C:\data.
fs::path ask_folder(std::optional<fs::path> folder, std::ostream& out, std::istream& in) {
    std::string text = folder ? folder->string()
                              : io::prompt_line("Provide folder containing .txt files: ", in, out);
    const std::string_view trimmed = io::trim(text);
    const auto first = trimmed.find_first_not_of("'\"");
    // Text made only of quotes gives an empty path, which txt_entries then rejects as not a
    // folder.
    if (first == std::string_view::npos) return {};
    const auto last = trimmed.find_last_not_of("'\"");
    return fs::path(std::string(trimmed.substr(first, last - first + 1)));
}

}  // namespace

// Removes every ".txt", case-sensitively: "a.txt.txt" gives "a", "x.txtb.txt" gives "xb", and
// "b.TXT" stays "b.TXT".
std::string sample_name(std::string_view file_name) {
    std::string name;
    std::size_t start = 0;
    while (true) {
        const auto hit = file_name.find(".txt", start);
        name.append(file_name.substr(start, hit == std::string_view::npos ? hit : hit - start));
        if (hit == std::string_view::npos) return io::to_valid_utf8(name);  // the name is saved as JSON
        start = hit + 4;
    }
}

// "  chromatogram DATA :" matches, while "Chromatogram Data" without a colon and "Chromatogram
// Data2:" do not, because the first non-space after the words must be ':'.
bool is_table_marker(std::string_view line) {
    constexpr std::string_view words = "chromatogram data";
    const auto start = line.find_first_not_of(whitespace);
    // Checks that the words fit after the leading whitespace before substr compares them; start is
    // below size here, so the subtraction cannot wrap.
    if (start == std::string_view::npos || line.size() - start < words.size()) return false;
    if (lower(line.substr(start, words.size())) != words) return false;
    const auto colon = line.find_first_not_of(whitespace, start + words.size());
    return colon != std::string_view::npos && line[colon] == ':';
}

Metadata parse_metadata_block(std::string_view text, std::ostream& out) {
    Metadata metadata;
    std::optional<std::string> section;  // the current section's name
    for (const auto& line : text_lines(io::trim(text))) {
        if (io::trim(line).empty()) continue;
        std::vector<std::string> parts;
        // Blank fields are dropped, so "Name:\t\tX" counts as two fields.
        for (const auto part : split(line, '\t')) {
            if (!io::trim(part).empty()) parts.emplace_back(io::trim(part));
        }
        if (parts.size() == 1) {
            std::string name = parts.front();
            // "Instrument::" becomes "Instrument"; a line of only colons gives "", because npos +
            // 1 wraps to 0, and the pairs after it go to the top level.
            name.erase(name.find_last_not_of(':') + 1);
            // A repeated section name, or a top-level key of the same name, is replaced by a fresh
            // empty section.
            metadata.insert_or_assign(name, MetadataSection{});
            section = std::move(name);
        } else if (parts.size() == 2) {
            auto* target = section && !section->empty() ? metadata.find(*section) : nullptr;
            auto* entries = target ? std::get_if<MetadataSection>(target) : nullptr;
            if (entries) {
                // A duplicate key keeps its last value.
                entries->insert_or_assign(parts[0], parts[1]);
            } else {
                metadata.insert_or_assign(parts[0], parts[1]);
            }
        } else {
            out << "Skipping malformed line: " << line << '\n';
        }
    }
    return metadata;
}

// Example: the header ["Time (min)", "Signal (pA)"] gives time 0 and signal 1; with ["Time",
// "time"] both lower to "time", and column_of finds index 1.
DetectedColumns detect_columns(const std::vector<std::string>& header) {
    // Lower-cased names in first-seen order, each spelled as its last occurrence.
    OrderedMap<std::string> spelled;
    for (const auto& name : header) spelled.insert_or_assign(lower(name), name);
    const auto column_of = [&](const std::string& spelling) {
        const auto it = std::find(header.rbegin(), header.rend(), spelling);
        // For the match at index k, the distance from its reverse iterator to rend is k + 1.
        return static_cast<std::size_t>(std::distance(it, header.rend()) - 1);
    };
    DetectedColumns found;
    for (const auto& [lowered, spelling] : spelled) {
        // In each name the time keywords are checked before the signal keywords, and the first
        // matching name wins for each column. A name like "value (min)" can fill both, which
        // read_one_export then stores as one column.
        if (!found.time && contains_any(lowered, {"time", "min", "sec", "second", "minute"})) {
            found.time = column_of(spelling);
        }
        if (!found.signal &&
            contains_any(lowered, {"signal", "value", "intensity", "amplitude", "(pa)", "(a)"})) {
            found.signal = column_of(spelling);
        }
    }
    return found;
}

std::pair<fs::path, fs::path> create_output_folders(const fs::path& folder) {
    const fs::path output = folder / "Elutra output";
    const fs::path figures = output / "Figures";
    // Creates "Elutra output" along the way and succeeds when both folders already exist; it
    // throws filesystem_error when it cannot create them.
    fs::create_directories(figures);
    return {output, figures};
}

std::optional<RunData> load_result_file(const fs::path& file, bool list_samples,
                                        bool list_processed, std::ostream& out) {
    std::error_code error;
    // A missing file, or one whose status cannot be read, gives nothing rather than an error.
    if (!fs::exists(file, error)) return std::nullopt;
    RunData run = run_data_from_json(io::read_json_file(file));
    if (list_samples) {
        for (const auto& [name, record] : run.samples) out << name << '\n';
    }
    if (list_processed) {
        std::vector<std::string> done;
        for (const auto& [name, record] : run.samples) {
            if (record.processed_data) done.push_back(name);
        }
        // Writes a line even when no sample carries results, which is then empty.
        out << joined(done) << '\n';
    }
    return run;
}

std::optional<RunData> load_json(const fs::path& folder, bool list_samples, bool list_processed,
                                 std::ostream& out) {
    return load_result_file(folder / result_file_name, list_samples, list_processed, out);
}

std::pair<RunData, std::vector<std::string>> check_existing_jsons(RunData imported,
                                                                  const fs::path& output_folder) {
    std::optional<RunData> stored = load_json(output_folder);
    if (!stored) {
        std::vector<std::string> names = imported.samples.keys();
        return {std::move(imported), std::move(names)};
    }
    std::vector<std::string> added;
    // Stored samples win: an imported sample already in the file keeps its stored record, and
    // stored samples that were not imported stay in the result.
    for (auto& [name, record] : imported.samples) {
        if (stored->samples.contains(name)) {
            // A run stopped part-way stores every sample it read; those it never integrated are still to do.
            if (!stored->samples.at(name).processed_data) added.push_back(name);
            continue;
        }
        stored->samples.insert_or_assign(name, std::move(record));
        added.push_back(name);
    }
    return {std::move(*stored), std::move(added)};
}

namespace {

// One export read: its sample record, or nothing (told on out) when it yields none. Files without a
// time or a signal column are listed in the folder's no_time_col / no_signal_col.
std::optional<SampleRecord> read_one_export(const fs::path& file, ExportFolder& folder, std::ostream& out) {
    const std::string filename = file.filename().string();
    const std::vector<std::string> lines = text_lines(io::drop_invalid_utf8(io::read_decoded_text_file(file)));
    const std::optional<std::size_t> marker = find_marker(lines);
    if (!marker || *marker + 2 >= lines.size()) {
        out << "Could not find table start in " << filename << '\n';
        return std::nullopt;
    }
    TextTable table;
    try {
        table = split_table(lines, *marker + 1);
    } catch (const ParseError& e) {
        out << "Failed to parse table in " << filename << ": " << e.what() << '\n';
        return std::nullopt;
    }
    const DetectedColumns columns = detect_columns(table.header);
    // A file with neither column is listed in both lists.
    if (!columns.time) folder.no_time_col.push_back(filename);
    if (!columns.signal) folder.no_signal_col.push_back(filename);
    if (!columns.time || !columns.signal) return std::nullopt;

    SampleRecord record;
    record.metadata = parse_metadata_block(metadata_text(lines, *marker), out);
    // The decimal style is decided once per file from the time and signal cells only.
    const bool decimal_comma = io::uses_decimal_comma(numeric_cells(table, columns));
    if (decimal_comma) out << "Reading " << filename << " with decimal commas.\n";
    record.raw_data.columns.push_back(numeric_column(table, *columns.time, decimal_comma));
    // When one column serves as both time and signal, it is stored once.
    if (*columns.signal != *columns.time) {
        record.raw_data.columns.push_back(numeric_column(table, *columns.signal, decimal_comma));
    }
    for (const Column& column : record.raw_data.columns) warn_when_no_numbers(column, filename, out);
    // Overwritten for every file that yields a sample, so these end up holding the last such
    // file's names.
    folder.time_column = table.header[*columns.time];
    folder.signal_column = table.header[*columns.signal];
    return record;
}

// Reads every export of the folder in listing order and hands each sample to keep.
void read_folder(std::optional<fs::path> folder_path, std::ostream& out, std::istream& in, ExportFolder& folder,
                 const std::function<void(const std::string&, SampleRecord)>& keep) {
    folder.folder_path = ask_folder(std::move(folder_path), out, in);
    const std::vector<fs::path> files = txt_entries(folder.folder_path);
    if (files.empty()) {
        const std::string message = "No .txt files found in " + folder.folder_path.string() + ". Aborting.";
        out << message << '\n';
        // The message is printed and also carried by the Cancelled exception.
        throw Cancelled(message);
    }
    // The output folders are created once some ".txt" entry exists, before any file is read.
    std::tie(folder.output_path, folder.figures_path) = create_output_folders(folder.folder_path);
    for (const fs::path& file : files) {
        if (std::optional<SampleRecord> record = read_one_export(file, folder, out)) {
            const std::string name = sample_name(file.filename().string());
            // Two files with the same sample name, such as "a.txt" and "a.txt.txt", keep only the
            // later file here and in keep's map.
            folder.exports.insert_or_assign(name, file);
            keep(name, std::move(*record));
        }
    }
    // Counts every ".txt" entry, including those that yielded no sample.
    out << "Found " << files.size() << " .txt files.\n";
    if (!folder.no_time_col.empty()) out << "Files missing time column: " << joined(folder.no_time_col) << '\n';
    if (!folder.no_signal_col.empty()) {
        out << "Files missing signal column: " << joined(folder.no_signal_col) << '\n';
    }
}

}  // namespace

ImportResult import_data(std::optional<fs::path> folder_path, std::ostream& out, std::istream& in) {
    ImportResult result;
    RunData imported;
    read_folder(std::move(folder_path), out, in, result, [&](const std::string& name, SampleRecord record) {
        imported.samples.insert_or_assign(name, std::move(record));
    });
    // The earlier result file is looked up in "<folder>/Elutra output", the output_path set by
    // read_folder.
    std::tie(result.data_dict, result.unprocessed_samples) =
        check_existing_jsons(std::move(imported), result.output_path);
    return result;
}

ExportFolder scan_folder(std::optional<fs::path> folder_path, std::ostream& out, std::istream& in) {
    ExportFolder folder;
    read_folder(std::move(folder_path), out, in, folder, [](const std::string&, SampleRecord) {});
    return folder;
}

SampleRecord read_export(const fs::path& file) {
    ExportFolder ignored;
    // A stream without a buffer has badbit set, so every message is dropped.
    std::ostream quiet(nullptr);
    std::optional<SampleRecord> record = read_one_export(file, ignored, quiet);
    // The reason printed by read_one_export is lost, so only this generic message remains.
    if (!record) throw ParseError(file.string() + " no longer holds a readable chromatogram.");
    return std::move(*record);
}

}  // namespace elutra::fid
