#pragma once
// Automatic integration of one FID sample against the run's labelled retention times.

#include <cstddef>
#include <filesystem>
#include <iostream>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "fid/fitting.hpp"
#include "fid/run_data.hpp"
#include "numeric/peaks.hpp"

namespace elutra::fid {

// Largest distance between a label's time and its peak, minutes (5 seconds).
inline constexpr double label_match_tolerance = 0.08333333333333333;
// Margin of the integration window around the labelled times, minutes.
inline constexpr double window_margin = 0.5;

struct BaselineResult {
    std::vector<double> baseline;
    double threshold = 0.0;  // automatic detection height: 6 × the baseline noise
    double noise = 0.0;      // the noise's standard deviation
};

// Modified polynomial baseline of the given degree, and as threshold six population standard
// deviations of the clipped signal over the points that the standard-deviation-distribution
// classification (half-window 45) marks as baseline. x is not used; the fit runs on a rescaled axis.
BaselineResult baseline(std::span<const double> x, std::span<const double> y, std::size_t deg = 5,
                        std::size_t max_it = 1000, double tol = 0.0001);

// The automatic run's baseline: the degree-5 modified polynomial raised to the middle of the noise
// band above it, with six robust deviations of that noise (median absolute deviation, peaks left
// out) as threshold. The threshold no longer grows with baseline drift, and small peaks no longer
// stand on the band of noise between the polynomial and the band's middle.
BaselineResult noise_centred_baseline(std::span<const double> y);

// Local maxima at least `height` high (when given) with at least `prominence` prominence, with
// their prominence bases.
numeric::Peaks detect_peaks(std::span<const double> y, std::optional<double> height, double prominence);

// For every label time in order: the index (into peak_positions) of the nearest detected peak within
// label_match_tolerance that no earlier label took, or none.
std::vector<std::optional<std::size_t>> match_labels(std::span<const double> x,
                                                     std::span<const std::size_t> peak_positions,
                                                     std::span<const double> label_times);

struct AutoRunSettings {
    FitSettings fit;                         // gi, pk_sns, smoothing_params
    std::size_t max_peaks_for_neighborhood = 3;
    std::filesystem::path fp;                // figures folder
    std::string gaussian_fit_mode = "both";  // "single", "multi" or "both"
    std::optional<double> minimum_peak_amplitude;  // none: the baseline's automatic threshold
    double peak_prominence = 0.001;
};

// Integrates sample `key` of the run data: cuts the window of the labelled times ± 0.5 min,
// smooths, removes the baseline, detects and matches peaks, fits every matched label, stores
// "Processed Data" (one entry per label, [NaN] when missing) and saves "{key}.png" at 300 dpi in
// settings.fp. A label that fails is reported as "[Warning] Failed to fit {label} in {key}: {e}"
// on out and stored as missing. Needs "Integration Metadata" with a peak dictionary that has
// retention times and both column names (ValueError / KeyError otherwise).
RunData& run_peak_integrator(RunData& data_dict, const std::string& key, const AutoRunSettings& settings,
                             std::ostream& out = std::cout);

}  // namespace elutra::fid
