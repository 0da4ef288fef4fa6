#pragma once
// Trace conditioning: smoothing, baseline removal, automatic amplitude threshold, peak detection and
// the valleys between peaks.

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "analysis/analyzer_settings.hpp"
#include "numeric/peaks.hpp"

namespace elutra::analysis {

// The analyzer's smoother: numeric::smoother with the window as given, so that sequences not longer
// than the window come back unchanged.
std::vector<double> smooth_trace(std::span<const double> y, const SmoothingParams& params);

// Valleys between consecutive peaks (one fewer than the peaks), or, with a peak of interest,
// [left valley, right valley] of that peak (the peak itself on a side without a neighbour).
// ValueError when the peak of interest is not in the list.
std::vector<std::size_t> find_valleys(std::span<const double> y, std::span<const std::size_t> peaks,
                                      std::optional<std::size_t> peak_of_interest = std::nullopt);

// What conditioning stores for one trace.
struct ConditionedTrace {
    std::vector<double> x;           // time axis, minutes
    std::vector<double> y_corrected; // baseline-corrected signal, never clipped: what fits use
    std::vector<double> y_bcorr;     // the same, clipped at 0 when asked: direct integration
    std::vector<double> y_filtered;  // smoothed corrected signal: detection and display scaling
    std::vector<double> raw;         // the signal as read, for drawing
    numeric::Peaks peak_properties;  // detected peaks with their prominence bases
    std::vector<std::size_t> shoulders;  // peaks without a maximum of their own, ascending
    double threshold = 0.0;          // minimum peak amplitude in force (user value or automatic)
    double noise = 0.0;              // noise deviation of the baseline estimate; 0 when unmeasured

    [[nodiscard]] const std::vector<std::size_t>& peaks() const {
        return peak_properties.positions;
    }
    // The detected peaks and the shoulders, ascending: every place a peak can be selected.
    [[nodiscard]] std::vector<std::size_t> sites() const;
};

// Baseline, correction (optionally clipped), smoothing, peak and shoulder detection of one trace.
// ValueError when x and signal differ in length.
ConditionedTrace condition_trace(std::span<const double> x, std::span<const double> signal,
                                 const model::PeakParameters& settings);

}  // namespace elutra::analysis
