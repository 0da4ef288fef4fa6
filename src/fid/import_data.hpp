#pragma once
// Import of a folder of GC-FID text exports into the FID run data, and the comparison with the
// result file of earlier runs so that a rerun only offers files that are new.

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fid/run_data.hpp"

namespace elutra::fid {

// The name of the result file in the output folder.
inline constexpr std::string_view result_file_name = "FID_output.json";

// What reading a folder of exports tells apart from the samples themselves.
struct ExportFolder {
    std::vector<std::string> no_time_col;      // file names whose header has no time column
    std::vector<std::string> no_signal_col;    // file names whose header has no signal column
    std::optional<std::string> time_column;    // of the last file that yielded a sample
    std::optional<std::string> signal_column;  // found in that same file
    std::filesystem::path folder_path;         // the input folder as used
    std::filesystem::path output_path;         // "<folder>/Elutra output"
    std::filesystem::path figures_path;        // "<folder>/Elutra output/Figures"
    OrderedMap<std::filesystem::path> exports;  // sample name to its file, for every file that yields one
};

struct ImportResult : ExportFolder {
    RunData data_dict;                         // earlier results plus the new samples
    std::vector<std::string> unprocessed_samples;  // samples the result file did not hold yet
};

// Reads every "*.txt" entry (extension in any case) directly inside the folder, in listing order,
// creates the output folders and merges with "FID_output.json" when it exists. Without a folder the
// path is asked for on `in` with the prompt "Provide folder containing .txt files: "; quote
// characters around the path are removed. Progress and warnings go to `out`.
// Throws Cancelled when the folder has no ".txt" entry, FileNotFound when it does not exist, and
// Error when a file cannot be read. A file without a time or a signal column is listed in
// no_time_col / no_signal_col and yields no sample, since it could not be integrated.
// Files are read as UTF-8, or as UTF-16 when a byte-order mark says so. A file whose time and
// signal cells write decimal commas throughout is read that way ("Reading {file} with decimal
// commas."), and a time or signal column without a number in any row is reported with a warning.
ImportResult import_data(std::optional<std::filesystem::path> folder_path = std::nullopt,
                         std::ostream& out = std::cout, std::istream& in = std::cin);

// import_data without keeping any raw data or reading the result file: the same reading, checks
// and messages, for a run that reads each sample again (read_export) when it integrates it.
ExportFolder scan_folder(std::optional<std::filesystem::path> folder_path = std::nullopt,
                         std::ostream& out = std::cout, std::istream& in = std::cin);

// The sample record of one export as import_data reads it; ParseError when it yields none.
SampleRecord read_export(const std::filesystem::path& file);

// The sample name of an export: the file name with every ".txt" removed (upper case stays).
std::string sample_name(std::string_view file_name);

// True for a line that opens the table: "(?i)^\s*Chromatogram Data\s*:".
bool is_table_marker(std::string_view line);

// The metadata block of an export: one field per line starts a section (trailing colons removed),
// two fields are a key and a value (in the current section, or the top level when there is none or
// its name is empty), three or more are reported as "Skipping malformed line: ..." and skipped.
Metadata parse_metadata_block(std::string_view text, std::ostream& out = std::cout);

// Index of the time and signal column among the header names (compared in lower case; of headers
// equal apart from case, the last spelling wins at the first one's position).
struct DetectedColumns {
    std::optional<std::size_t> time;
    std::optional<std::size_t> signal;
};
DetectedColumns detect_columns(const std::vector<std::string>& header);

// Creates "Elutra output" and "Elutra output/Figures" inside the folder when missing.
std::pair<std::filesystem::path, std::filesystem::path> create_output_folders(
    const std::filesystem::path& folder);

// Adds every imported sample that "FID_output.json" in output_folder does not hold to the stored
// run data. Returns the merged data and the names added, or the imported data and all its names
// when there is no result file.
std::pair<RunData, std::vector<std::string>> check_existing_jsons(
    RunData imported, const std::filesystem::path& output_folder);

// The run data stored as "FID_output.json" in the folder, or nothing when the file does not exist.
// With list_samples every sample name is written on its own line; with list_processed one line
// lists the samples that carry results.
std::optional<RunData> load_json(const std::filesystem::path& folder, bool list_samples = false,
                                 bool list_processed = false, std::ostream& out = std::cout);

// Reads a result file by its own path (see load_json).
std::optional<RunData> load_result_file(const std::filesystem::path& file, bool list_samples,
                                        bool list_processed, std::ostream& out);

}  // namespace elutra::fid
