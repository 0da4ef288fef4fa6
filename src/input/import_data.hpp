#pragma once
// Loads the sample files of an integration folder, one SampleTable per file, on a
// few worker threads, together with the results table of earlier runs.

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "input/sample_table.hpp"
#include "io/csv_reader.hpp"

namespace elutra::input {

inline constexpr std::size_t max_import_threads = 4;

// The value of the first run of decimal digits in the name, 0 when there is none.
// Runs too long for 64 bits count as the largest key.
std::uint64_t numerical_sort_key(std::string_view filename);

// One table per file, in the order of files. Each table holds, in file order, the
// time column (renamed from "RT(minutes) - NOT USED BY IMPORT" when the file has
// only that), every requested signal column the file has (headers "1302.0" are
// read as "1302") and "Sample Name" (the file name without its last four characters,
// in place if the file has that column, else last). Other columns are never parsed;
// requested signals a file lacks are simply absent. Every data line is one row and
// an empty cell is NaN.
//
// The first failing file in files order fails the whole call, after files already
// being read have finished; files not yet started are skipped. Failures:
//  - KeyError "Expected time column '{time_column}' in {file}";
//  - ParseError when a kept column holds text, when two kept headers become the
//    same name once ".0" is removed (e.g. "1302" and "1302.0"), or when the CSV text
//    is malformed (a row with more cells than the header, an unterminated quote);
//  - FileNotFound / Error when a file cannot be opened or read.
// Rows with fewer cells than the header are padded with NaN; a byte-order mark and
// CRLF line ends are accepted.
std::vector<SampleTable> read_data_concurrently(const std::filesystem::path& folder_path,
                                                const std::vector<std::string>& files,
                                                const std::vector<std::string>& signal_columns,
                                                const std::string& time_column = "RT (min)");

// One file of read_data_concurrently, read on the calling thread, with the same failures.
SampleTable read_sample_file(const std::filesystem::path& folder_path, const std::string& file,
                             const std::vector<std::string>& signal_columns,
                             const std::string& time_column = "RT (min)");
// The sample name of a file: its name without its last four characters (".csv").
std::string sample_name_of(const std::string& file);
// The results table of earlier runs, or an empty one with the single text column "Sample Name"
// when the file does not exist.
io::CsvTable read_results_table(const std::filesystem::path& results_file_path);

struct ImportedData {
    std::vector<SampleTable> data;  // in the order of the file list
    io::CsvTable results_df;        // "Sample Name" as text
    std::string time_column;
    std::vector<std::string> signal_columns;

    // The first sample: the run's reference (the table itself, not a copy).
    [[nodiscard]] SampleTable& reference() { return data.front(); }
    [[nodiscard]] const SampleTable& reference() const { return data.front(); }
};

// Reads results_file_path (or starts an empty results table with the single text
// column "Sample Name" when it does not exist), prints "Reading data..." and loads
// the samples with read_data_concurrently. ValueError for an empty file list.
ImportedData import_data(const std::filesystem::path& results_file_path, const std::filesystem::path& folder_path,
                         const std::vector<std::string>& csv_files, const std::vector<std::string>& signal_columns,
                         const std::string& time_column = "RT (min)");

}  // namespace elutra::input
