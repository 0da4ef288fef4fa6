/*
 * Prepares what the manual integration window shows for one sample. manual_plan picks the labels
 * and a time range from the integration metadata. manual_window_data then cuts the raw time and
 * signal columns to that range, smooths the signal, clips negative values, subtracts a modified
 * polynomial baseline and detects peaks. valleys_between finds the lowest point between each pair
 * of neighbouring peaks.
 */
#include "fid/manual_window.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>

#include <fmt/format.h>

#include "io/error.hpp"
#include "numeric/baseline_estimate.hpp"

namespace elutra::fid {

namespace {

// Gives one valley per pair of adjacent peaks, searching both peak samples inclusive and taking
// the first on ties: peaks [10, 30] give the minimum of y[10..30]. Fewer than two peaks give none.
std::vector<std::size_t> valleys_between(std::span<const double> y, std::span<const std::size_t> peaks) {
    std::vector<std::size_t> valleys;
    for (std::size_t i = 0; i + 1 < peaks.size(); ++i) {
        const auto first = y.begin() + static_cast<std::ptrdiff_t>(peaks[i]);
        const auto last = y.begin() + static_cast<std::ptrdiff_t>(peaks[i + 1]) + 1;
        valleys.push_back(static_cast<std::size_t>(std::min_element(first, last) - y.begin()));
    }
    return valleys;
}

// The labels to ask for and the time range of the window: from the labelled times, or from the
// stored label list's x limits.
struct ManualPlan {
    std::vector<std::string> labels;
    double lo = 0.0;
    double hi = 0.0;
};

ManualPlan manual_plan(const IntegrationMetadata& meta) {
    ManualPlan plan{meta.labels, 0.0, 0.0};
    if (plan.labels.empty()) throw ValueError("The peak dictionary holds no labels to integrate.");
    if (meta.has_retention_times()) {
        const auto [lowest, highest] = std::minmax_element(meta.retention_times.begin(), meta.retention_times.end());
        plan.lo = *lowest - manual_window_margin;
        plan.hi = *highest + manual_window_margin;
    } else if (meta.x_limits) {
        plan.lo = meta.x_limits->first - manual_window_margin;
        plan.hi = meta.x_limits->second + manual_window_margin;
    } else {
        throw ValueError("The stored peak labels come without \"x limits\".");
    }
    return plan;
}

}  // namespace

ManualWindowData manual_window_data(const RunData& data_dict, const std::string& key,
                                    const model::FidParameters& settings) {
    if (!data_dict.integration_metadata) throw ValueError("The run data has no \"Integration Metadata\".");
    const IntegrationMetadata& meta = *data_dict.integration_metadata;
    if (!meta.time_column || !meta.signal_column) {
        throw ValueError("The run data does not name its time and signal columns.");
    }
    const SampleRecord& record = data_dict.samples.at(key);
    const ManualPlan plan = manual_plan(meta);
    const std::vector<double>& times = record.raw_data.column(*meta.time_column);
    const std::vector<double>& signal = record.raw_data.column(*meta.signal_column);
    if (times.size() != signal.size()) throw ValueError("The time and signal columns differ in length.");

    std::vector<double> x;
    std::vector<double> y;
    for (std::size_t i = 0; i < times.size(); ++i) {
        // A NaN time becomes 0.0, so it falls inside only a window starting at or below zero; a
        // NaN signal becomes 0.0 so the smoother sees no NaN.
        const double t = std::isnan(times[i]) ? 0.0 : times[i];
        if (t >= plan.lo && t <= plan.hi) {
            x.push_back(t);
            y.push_back(std::isnan(signal[i]) ? 0.0 : signal[i]);
        }
    }
    if (x.empty()) {
        throw ValueError(fmt::format("No samples of {} lie inside the integration window {} to {} min.", key,
                                     plan.lo, plan.hi));
    }
    const SmoothingParams sp = smoothing_params(settings);
    std::vector<double> smoothed = numeric::smoother(y, sp.window, sp.order, smoothing_window);
    numeric::clip_negative(smoothed);
    const numeric::BaselineEstimate base = numeric::estimate_baseline(
        x, smoothed,
        {.method = numeric::BaselineMethod::modified_polynomial, .polynomial_degree = manual_baseline_degree});
    std::vector<double> corrected(smoothed.size());
    // Unlike the smoothed signal, the corrected values can be negative where the baseline lies
    // above the signal.
    std::transform(smoothed.begin(), smoothed.end(), base.baseline.begin(), corrected.begin(), std::minus<>());
    // The settings' minimum amplitude takes precedence; without it the baseline estimate's
    // threshold is used.
    numeric::Peaks peaks = detect_peaks(corrected, settings.minimum_peak_amplitude.value_or(base.threshold),
                                        settings.peak_prominence);
    std::vector<std::size_t> valleys = valleys_between(corrected, peaks.positions);
    return {plan.labels, std::move(x), std::move(corrected), std::move(peaks), std::move(valleys)};
}

}  // namespace elutra::fid
