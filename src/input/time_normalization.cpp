/*
 * Aligns each sample's time axis on the tallest qualifying peak of a reference trace inside a time
 * window. A TimeAlignment is built from the first sample: it finds that sample's peak time and
 * stores it, or stores no trace when correction is off or no peak qualifies. align() then finds
 * each table's own peak and writes "rt_corr" as the shifted time column, or as a plain copy when
 * no shift applies. time_normalization runs this over a vector, and discrete_time_shift is also
 * called directly from outside.
 */
#include "input/time_normalization.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "io/error.hpp"
#include "numeric/peaks.hpp"

namespace elutra::input {
namespace {

constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double minimum_prominence = 1e-9;
constexpr double relative_prominence = 0.05;

// NaN becomes 0 and infinities are clamped to the largest finite value of their sign, so
// find_peaks and the prominence threshold only ever see finite numbers.
double finite_or_zero(double value) {
    if (std::isnan(value)) {
        return 0.0;
    }
    return std::clamp(value, std::numeric_limits<double>::lowest(), std::numeric_limits<double>::max());
}

// The smallest and largest time of the table, ignoring missing values (NaN when none).
model::TimeWindow time_range(const SampleTable& table, std::string_view time_column) {
    // Stays NaN when every time is missing; a NaN window then matches no row in
    // discrete_time_shift, so no correction follows.
    double lower = nan;
    double upper = nan;
    for (const double t : table.column(time_column)) {
        if (!std::isnan(t)) {
            lower = std::isnan(lower) ? t : std::min(lower, t);
            upper = std::isnan(upper) ? t : std::max(upper, t);
        }
    }
    return {io::Number(lower), io::Number(upper)};
}

struct PeakTimes {
    double own;
    double reference;
};

// "rt_corr" as the time column moved by reference - own, or a plain copy.
void set_rt_corr(SampleTable& table, std::string_view time_column, std::optional<PeakTimes> peaks = std::nullopt) {
    const auto time = table.column(time_column);
    std::vector<double> corrected(time.begin(), time.end());
    if (peaks) {
        for (double& t : corrected) {
            // Worked example: own peak 12.4, reference peak 12.0 and t = 10.0 give 9.6, so this
            // sample's peak lands at 12.0.
            t = t - peaks->own + peaks->reference;
        }
    }
    table.set_column("rt_corr", std::move(corrected));
}

}  // namespace

std::optional<double> discrete_time_shift(const SampleTable& table, double lower, double upper,
                                          std::string_view time_column, std::string_view signal_column) {
    const auto time = table.column(time_column);
    const SampleTable::Lookup signal = table.find_column(signal_column);
    if (!signal.found) {
        return std::nullopt;
    }
    std::vector<double> values;
    std::vector<double> times;
    for (std::size_t row = 0; row < time.size(); ++row) {
        // Both bounds are excluded, and a NaN time fails both comparisons, so missing times never
        // enter the search.
        if (lower < time[row] && time[row] < upper) {
            values.push_back(finite_or_zero(signal.values[row]));
            times.push_back(time[row]);
        }
    }
    if (values.empty()) {
        return std::nullopt;
    }
    const double largest = *std::max_element(values.begin(), values.end());
    numeric::PeakSearch search;
    // The threshold is relative to the window's largest value; e.g. a largest value of 200 gives a
    // prominence of 10, while a largest value of 0 or below falls back to 1e-9.
    search.min_prominence = std::max(relative_prominence * largest, minimum_prominence);
    const numeric::Peaks peaks = numeric::find_peaks(values, search);
    if (peaks.empty()) {
        return std::nullopt;
    }
    // Positions ascend, so keeping only strictly taller peaks keeps the earliest of a tie.
    std::size_t tallest = peaks.positions.front();
    for (const std::size_t position : peaks.positions) {
        if (values[position] > values[tallest]) {
            tallest = position;
        }
    }
    // times and values are filtered together, so a peak position indexes the time of the same row.
    return times[tallest];
}

TimeAlignment::TimeAlignment(const SampleTable& first, const TimeNormalizationSettings& settings)
    : _time_column(settings.time_column) {
    // Leaving _trace empty here makes align() write plain copies for every table.
    if (!settings.enabled || !settings.reference_trace || settings.reference_trace->empty()) {
        return;
    }
    const std::string& trace = *settings.reference_trace;
    _window = settings.reference_window ? *settings.reference_window : time_range(first, _time_column);
    const std::optional<double> reference = discrete_time_shift(first, _window.start, _window.end, _time_column, trace);
    // If the first sample has no qualifying peak, _trace stays empty, so no sample is shifted at
    // all and the run is not partly corrected.
    if (reference) {
        _trace = trace;
        _reference = *reference;
    }
}

void TimeAlignment::align(SampleTable& table) const {
    const std::optional<double> own =
        _trace ? discrete_time_shift(table, _window.start, _window.end, _time_column, *_trace) : std::nullopt;
    // A sample without its own peak gets a copy of its time column; the first sample itself shifts
    // by own - reference = 0.
    set_rt_corr(table, _time_column, own ? std::optional<PeakTimes>({*own, _reference}) : std::nullopt);
}

NormalizedData time_normalization(std::vector<SampleTable>& data, const TimeNormalizationSettings& settings) {
    const bool corrects = settings.enabled && settings.reference_trace && !settings.reference_trace->empty();
    // Correction without samples is an error, but with correction off an empty vector simply
    // returns an empty span.
    if (corrects && data.empty()) {
        throw ValueError("There are no samples whose retention times could be normalized.");
    }
    if (!data.empty()) {
        const TimeAlignment alignment(data.front(), settings);
        for (auto& table : data) {
            alignment.align(table);
        }
    }
    // The span views the caller's vector, so it is only valid while that vector is neither resized
    // nor destroyed.
    return {data, true};
}

}  // namespace elutra::input
