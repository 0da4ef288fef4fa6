#pragma once
// Drives the real workflow over an accuracy set and compares what it reports with the
// truth: HPLC and General through the Peak Integration page and its analysis windows
// (the first sample picked by clicks at the true apexes, later samples automatic), FID
// through the peak identification window (clicks at the true apexes) and the automatic
// run. The windows are worked offscreen by a scripted user.

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "examples/accuracy_sets.hpp"

namespace elutra::accuracy {

// One true peak and what the run reported for it; NaN when the run left it blank.
struct Measurement {
    std::string mode;
    std::string sample;
    std::string compound;
    examples::PeakKind kind = examples::PeakKind::isolated;
    double snr = 0.0;
    double true_area = 0.0;
    double expected_rt = 0.0;  // the true apex on the time axis the run reports
    double area = std::nan("");
    double rt = std::nan("");
    std::string model;  // the model type the record gives, empty where the run records none

    [[nodiscard]] bool found() const { return std::isfinite(area) && area > 0.0; }
    [[nodiscard]] double area_error() const { return area / true_area - 1.0; }
};

// Points HOME and the data folder at `root` so no run reads or writes the user's settings.
void isolate_settings(const std::filesystem::path& root);

// The three modes on the folders make_accuracy_sets wrote in sets_dir. The outputs go
// into each folder, beside the data.
std::vector<Measurement> run_hplc(const std::filesystem::path& folder);
std::vector<Measurement> run_general(const std::filesystem::path& folder);
std::vector<Measurement> run_fid(const std::filesystem::path& folder);
std::vector<Measurement> run_all_modes(const std::filesystem::path& sets_dir);
// Only the named modes ("HPLC", "General", "FID"), in that order.
std::vector<Measurement> run_modes(const std::filesystem::path& sets_dir, const std::vector<std::string>& modes);

// One row per measurement: mode, sample, compound, kind, snr, true_area, area, expected_rt, rt, model.
void write_measurements(const std::filesystem::path& file, const std::vector<Measurement>& measurements);

}  // namespace elutra::accuracy
