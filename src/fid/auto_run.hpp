#pragma once
// Automatic integration of one FID sample against the run's labelled retention times.

#include <cstddef>
#include <iostream>
#include <optional>
#include <span>
#include <string>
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

// Local maxima at least `height` high (when given) with at least `prominence` prominence, with
// their prominence bases.
numeric::Peaks detect_peaks(std::span<const double> y, std::optional<double> height, double prominence);

// The peaks a click in the identification window snaps to on a raw trace: local maxima at least the
// given minimum amplitude high whose prominence is at least the setting and three noise deviations
// (noise maxima on a peak's flank pulled clicks off peaks without a maximum of their own), and the
// shoulders of the baseline-corrected trace, ascending. Without its shoulder, a click on the smaller
// of two merged peaks snapped to the larger one's maximum and took its label.
std::vector<std::size_t> snap_targets(std::span<const double> x, std::span<const double> y,
                                      const model::FidParameters& settings);

// For every label time in order: the index (into peak_positions) of the nearest detected peak within
// label_match_tolerance that no earlier label took, or none.
std::vector<std::optional<std::size_t>> match_labels(std::span<const double> x,
                                                     std::span<const std::size_t> peak_positions,
                                                     std::span<const double> label_times);

// What the automatic run computed for one sample's window, for the caller to draw.
struct SampleIntegration {
    std::vector<double> x;          // window times
    std::vector<double> smoothed;   // smoothed signal, negatives set to 0
    std::vector<double> corrected;  // smoothed minus baseline, negatives set to 0
    std::vector<std::pair<std::string, Curve>> fitted;  // label and fitted curve, in label order
};

// Integrates sample `key` of the run data: cuts the window of the labelled times ± 0.5 min,
// smooths, removes the baseline, detects and matches peaks, fits every matched label and stores
// "Processed Data" (one entry per label, [NaN] when missing). A label that fails is reported as
// "[Warning] Failed to fit {label} in {key}: {e}" on out and stored as missing. Needs "Integration
// Metadata" with a peak dictionary that has retention times and both column names (ValueError /
// KeyError otherwise). Draws and saves nothing: the window and its fits come back.
SampleIntegration integrate_sample(RunData& data_dict, const std::string& key, const model::FidParameters& settings,
                                   std::ostream& out = std::cout);

}  // namespace elutra::fid
