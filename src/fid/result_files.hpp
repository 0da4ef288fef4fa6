#pragma once
// The result files of an FID run in its output folder: "FID_output.json" (the whole run data,
// indented by 4, non-ASCII as \u escapes, non-finite numbers as NaN/Infinity tokens) and the two
// tables "output_peak_areas.csv" and "output_retention_times.csv"; plus the library operations on a
// result file. Every file is replaced whole (temporary file, then rename).

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "fid/run_data.hpp"
#include "io/json.hpp"

namespace elutra::fid {

inline constexpr std::string_view peak_areas_file_name = "output_peak_areas.csv";
inline constexpr std::string_view retention_times_file_name = "output_retention_times.csv";
inline constexpr int result_file_indent = 4;

// A copy with every stored double rounded to `default_decimals` (ties to even; NaN stays): raw data
// columns, peak areas, retention times, the fit error and the labelled times and x limits. The
// vectors and matrices of "Model Parameters" keep full precision; whole numbers and text are unchanged.
[[nodiscard]] RunData round_dict_floats(const RunData& data_dict, int default_decimals = 4);

// The run data as the JSON document written to "FID_output.json" (raw data tables as maps of columns).
[[nodiscard]] io::JsonDocument clean_for_json(const RunData& data_dict);

// Writes "FID_output.json" in output_folder, creating the folder when missing.
void save_json(const RunData& data_dict, const std::filesystem::path& output_folder);

// Writes both result tables: header "Lab ID" then every label of any sample's "Processed Data",
// sorted by code point; one row per sample in run order; areas are "Peak Area - best fit", times
// "Retention Time"; a label without a value gives an empty cell.
void output_csv(const RunData& data_dict, const std::filesystem::path& output_folder);

// save_json for scripts: a failure is reported on out as "Error saving JSON: {e}" and not raised.
void save_results(const RunData& data_dict, const std::filesystem::path& output_folder,
                  std::ostream& out = std::cout);

// The run data of a result file, or nothing when the file does not exist. list_samples writes every
// sample name on its own line; list_processed one line with the samples that have results.
std::optional<RunData> load_results(const std::filesystem::path& file, bool list_samples = false,
                                    bool list_processed = false, std::ostream& out = std::cout);

// Removes from the file's "Samples" every sample whose name contains one of the fragments
// (case-sensitive), reporting "Deleted sample: {key}  (matched '{fragment}')" per match or
// "Could not delete any samples matching '{fragment}'", then rewrites the file (always). The rest of
// the file is kept as it is. FileNotFound "No such file: '{path}'" when the file does not exist.
void delete_samples(const std::filesystem::path& file, const std::vector<std::string>& fragments,
                    std::ostream& out = std::cout);

}  // namespace elutra::fid
