#include "analysis/conditioning.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "io/error.hpp"
#include "numeric/baseline_estimate.hpp"
#include "numeric/smoothing.hpp"

namespace elutra::analysis {
namespace {

// The prominence a detected peak needs. The setting is in signal units, so on its own it either
// hides clear peaks of traces in small units or lets noise wiggles on the tops of peaks in counts
// count as peaks. It is raised to three noise deviations and never asked above the amplitude
// threshold: a peak tall enough to be quantified is always detected.
double prominence_in_force(double pk_pr, double sigma, double threshold) {
    return std::min(std::max(pk_pr, 3.0 * sigma), std::max(threshold, 0.0));
}

}  // namespace

std::vector<double> smooth_trace(std::span<const double> y, const SmoothingParams& params) {
    return numeric::smoother(y, static_cast<long>(params.window), static_cast<long>(params.order),
                             numeric::SmoothingWindow::as_given);
}

std::vector<std::size_t> find_valleys(std::span<const double> y, std::span<const std::size_t> peaks,
                                      std::optional<std::size_t> peak_of_interest) {
    // Position of the smallest y over [from, to), the first on ties.
    auto lowest = [&y](std::size_t from, std::size_t to) {
        if (from >= to || to > y.size()) {
            throw ValueError(fmt::format(
                "Peak positions must be ascending and inside the trace (got {} .. {} of {} samples).",
                from, to, y.size()));
        }
        return static_cast<std::size_t>(
            std::min_element(y.begin() + static_cast<std::ptrdiff_t>(from),
                             y.begin() + static_cast<std::ptrdiff_t>(to)) -
            y.begin());
    };
    if (!peak_of_interest) {
        std::vector<std::size_t> valleys;
        for (std::size_t k = 1; k < peaks.size(); ++k) {
            valleys.push_back(lowest(peaks[k - 1], peaks[k]));
        }
        return valleys;
    }
    const auto found = std::find(peaks.begin(), peaks.end(), *peak_of_interest);
    if (found == peaks.end()) {
        throw ValueError(
            fmt::format("Sample {} is not among the detected peaks.", *peak_of_interest));
    }
    const auto k = static_cast<std::size_t>(found - peaks.begin());
    const std::size_t left = k == 0 ? peaks[k] : lowest(peaks[k - 1], peaks[k]);
    const std::size_t right = k + 1 == peaks.size() ? peaks[k] : lowest(peaks[k], peaks[k + 1]);
    return {left, right};
}

ConditionedTrace condition_trace(std::span<const double> x, std::span<const double> signal,
                                 const model::PeakParameters& settings) {
    if (x.size() != signal.size()) {
        throw ValueError(fmt::format("Length mismatch: x={} y={}", x.size(), signal.size()));
    }
    const numeric::BaselineEstimate estimate = numeric::estimate_baseline(
        x, signal, {.method = numeric::BaselineMethod::asymmetric_least_squares});
    ConditionedTrace trace;
    trace.x.assign(x.begin(), x.end());
    trace.raw.assign(signal.begin(), signal.end());
    trace.threshold = settings.minimum_peak_amplitude.value_or(estimate.threshold);
    trace.noise = estimate.noise;
    trace.y_corrected.resize(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i) {
        trace.y_corrected[i] = signal[i] - estimate.baseline[i];
    }
    trace.y_bcorr = trace.y_corrected;
    if (settings.clip_negative_amplitudes) {
        numeric::clip_negative(trace.y_bcorr);
    }
    trace.y_filtered = smooth_trace(trace.y_bcorr, smoothing_params(settings));
    trace.peak_properties = numeric::find_peaks(
        trace.y_filtered,
        {trace.threshold, settings.maximum_peak_amplitude,
         prominence_in_force(settings.peak_prominence, estimate.noise, trace.threshold)});
    return trace;
}

}  // namespace elutra::analysis
