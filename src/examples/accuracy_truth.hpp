#pragma once
// The truth file of an accuracy set, "accuracy_truth.json":
//
//   {"mode": "HPLC", "time_unit": "min", "samples": {"S01": {"retention_time_shift": 0.0,
//     "peaks": {"GDGT-0": {"trace": "1302", "kind": "isolated", "area": 41.2, "retention_time": 24.01,
//                          "snr": 512.0, "window": [23.6, 24.4], "center": 24.0, "sigma": 0.1,
//                          "tau": 0.0}, ...}}, ...}}
//
// Sample names are the file names without extension, as the integration reports them.

#include <filesystem>

#include "examples/accuracy_sets.hpp"

namespace elutra::examples {

inline constexpr const char* accuracy_truth_file_name = "accuracy_truth.json";

void write_accuracy_truth(const std::filesystem::path& folder, const AccuracySet& set);
AccuracySet read_accuracy_truth(const std::filesystem::path& folder);

}  // namespace elutra::examples
