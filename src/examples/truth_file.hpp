#pragma once
// The machine-readable truth of an example folder, "truth.json":
//
//   {
//     "folder": "hplc_csv",
//     "description": "...",
//     "time_unit": "min",
//     "area_unit": "signal x min",
//     "retention_time_shift": {"S01": 0.0, "S02": 0.14, ...},
//     "samples": {
//       "S01": {
//         "GDGT-0": {"trace": "1302", "area": 3.5e5, "retention_time": 24.03,
//                    "center": 24.0, "sigma": 0.1, "amplitude": 1.4e6, "tailing": 0.8},
//         ...
//
// Sample names are those the integration reports (file name without extension);
// "retention_time" is the apex of the true peak on the sample's own time axis, and
// "area" the exact integral of the true peak over time, without baseline or noise.

#include <filesystem>
#include <string>
#include <vector>

#include "examples/synthetic_trace.hpp"

namespace elutra::examples {

inline constexpr const char* truth_file_name = "truth.json";

void write_truth_file(const std::filesystem::path& folder, const std::string& description,
                      const std::vector<SyntheticSample>& samples);

}  // namespace elutra::examples
