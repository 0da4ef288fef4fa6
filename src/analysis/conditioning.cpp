#include "analysis/conditioning.hpp"

#include <algorithm>
#include <cmath>
#include <iterator>
#include <fmt/format.h>

#include "analysis/shoulders.hpp"
#include "io/error.hpp"
#include "numeric/baseline_estimate.hpp"
#include "numeric/penalized_least_squares.hpp"
#include "numeric/smoothing.hpp"
#include "numeric/statistics.hpp"

namespace elutra::analysis {
namespace {

// The prominence a detected peak needs. The setting is in signal units, so on its own it either
// hides clear peaks of traces in small units or lets noise wiggles on the tops of peaks in counts
// count as peaks. It is raised to three noise deviations and never asked above the amplitude
// threshold: a peak tall enough to be quantified is always detected.
double prominence_in_force(double pk_pr, double sigma, double threshold) {
    return std::min(std::max(pk_pr, 3.0 * sigma), std::max(threshold, 0.0));
}

// A sample more than this many noise deviations above the baseline belongs to a peak.
constexpr double peak_sigma = 3.0;
constexpr int reweighting_rounds = 30;

// The smoothness penalty of the baseline: it grows with the number of samples beyond 200 median
// steps, so the baseline bends on the same time scale whatever the sampling.
double baseline_penalty(std::span<const double> x) {
    const double dx = x.size() > 1 ? numeric::median_step(x) : 1.0;
    const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
    const double steps = (*hi - *lo) / std::max(dx, 1e-06) / 200.0;
    return 1000000.0 * (std::isfinite(steps) ? std::max(1.0, steps) : 1.0);
}

// Weight 0 for the samples of peaks above `baseline`, 1 for the others. Each run of samples above
// the peak level is widened by half its length on either side, so that the feet of the peak go with
// it, but by no more than `max_margin` after it and half that before it: wider margins let a run
// that sits on a broad hump spread round after round until the hump itself is bridged, and a long
// bridge runs under a hump's top between a tall peak and a small neighbour (two noise deviations
// under the neighbour). Peaks tail, so their feet reach farther after the apex than before it.
std::vector<double> baseline_weights(std::span<const double> y, std::span<const double> baseline, double sigma,
                                     std::size_t max_margin) {
    const std::size_t n = y.size();
    const auto above = [&](std::size_t i) { return y[i] - baseline[i] > peak_sigma * sigma; };
    std::vector<double> weights(n, 1.0);
    for (std::size_t i = 0; i < n; ++i) {
        if (!above(i)) {
            continue;
        }
        std::size_t right = i;
        while (right + 1 < n && above(right + 1)) {
            ++right;
        }
        const std::size_t margin = std::min((right - i) / 2 + 2, max_margin);
        const std::size_t leading = std::min(margin, max_margin / 2);
        const std::size_t from = i > leading ? i - leading : 0;
        const std::size_t to = std::min(n - 1, right + margin);
        std::fill(weights.begin() + static_cast<std::ptrdiff_t>(from),
                  weights.begin() + static_cast<std::ptrdiff_t>(to) + 1, 0.0);
        i = right;
    }
    return weights;
}

// A smooth curve through the middle of the noise that leaves the peaks out: a penalised least-squares
// fit with equal weights, refitted with the samples of the peaks it reveals left out until those
// stay the same. Starting from equal weights the curve follows broad humps and drift, which a first
// baseline on the lower edge of the noise bridges: a peak on a hump then carried part of the hump
// (up to twice its area at S/N 20).
std::vector<double> peak_bridging_baseline(std::span<const double> x, std::span<const double> y, double sigma) {
    const double lam = baseline_penalty(x);
    // The penalty's own time scale, in samples.
    const auto max_margin = static_cast<std::size_t>(std::pow(lam, 0.25));
    numeric::PenalizedLeastSquares system(y.size(), lam);
    std::vector<double> weights(y.size(), 1.0);
    std::vector<double> baseline = system.solve(weights, y);
    for (int round = 0; round < reweighting_rounds; ++round) {
        std::vector<double> next = baseline_weights(y, baseline, sigma, max_margin);
        if (next == weights || std::count(next.begin(), next.end(), 1.0) < 2) {
            break;
        }
        weights = std::move(next);
        baseline = system.solve(weights, y);
    }
    return baseline;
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
    // Without a measurable noise (flat, stepped or gapped signals) no sample can be told to belong to
    // a peak, and the estimate's own baseline stays.
    const std::vector<double> baseline = estimate.noise > 0.0 && signal.size() >= 3
                                             ? peak_bridging_baseline(x, signal, estimate.noise)
                                             : estimate.baseline;
    trace.y_corrected.resize(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i) {
        trace.y_corrected[i] = signal[i] - baseline[i];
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
    trace.shoulders = find_shoulders(trace.y_corrected, trace.peaks(), trace.threshold, smoothing_params(settings));
    return trace;
}

std::vector<std::size_t> ConditionedTrace::sites() const {
    std::vector<std::size_t> all;
    std::merge(peaks().begin(), peaks().end(), shoulders.begin(), shoulders.end(), std::back_inserter(all));
    return all;
}

}  // namespace elutra::analysis
