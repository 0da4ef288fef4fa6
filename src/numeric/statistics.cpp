/*
 * The order statistics copy out the non-NaN values and use nth_element plus a minimum or maximum
 * scan instead of a full sort, while mean and standard deviation let NaN through. noise_band
 * builds both its centre and its scaled median absolute deviation on nan_median. It then trims to
 * the values near the centre and re-estimates, up to three times.
 */
#include "numeric/statistics.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "io/error.hpp"

namespace elutra::numeric {
namespace {

constexpr double not_a_number = std::numeric_limits<double>::quiet_NaN();

std::vector<double> defined_values(std::span<const double> values) {
    std::vector<double> kept;
    kept.reserve(values.size());
    for (const double v : values)
        if (!std::isnan(v)) kept.push_back(v);
    return kept;
}

// Linear interpolation at fractional rank `position` of the (unsorted) values, partially sorting.
double value_at_rank(std::vector<double>& values, double position) {
    // The position lies in [0, k - 1], so lower is a valid index. After nth_element every value
    // past lower is at least values[lower], so the next order statistic is the minimum of that
    // tail. For example, {4, 1, 3, 2} at position 1.5 gives low 2 and high 3, and fraction 0.5
    // takes the upper branch: 3 - 1 · 0.5 = 2.5.
    const auto lower = static_cast<std::size_t>(std::floor(position));
    const double fraction = position - static_cast<double>(lower);
    std::nth_element(values.begin(), values.begin() + static_cast<std::ptrdiff_t>(lower), values.end());
    const double low = values[lower];
    if (fraction == 0.0 || lower + 1 >= values.size()) return low;
    const double high = *std::min_element(values.begin() + static_cast<std::ptrdiff_t>(lower) + 1, values.end());
    // Interpolate from the nearer end, which keeps the result exact at the order statistics and
    // monotone in q (numpy's rule, so results agree to the last bit).
    const double difference = high - low;
    return fraction >= 0.5 ? high - difference * (1.0 - fraction) : low + difference * fraction;
}

}  // namespace

double nan_percentile(std::span<const double> values, double q) {
    // The negated test also rejects a NaN q.
    if (!(q >= 0.0 && q <= 100.0)) throw ValueError("Percentiles must lie between 0 and 100.");
    std::vector<double> kept = defined_values(values);
    if (kept.empty()) return not_a_number;
    // For q 50 over five values the position is 0.5 · 4 = 2, which is the middle value exactly.
    return value_at_rank(kept, q / 100.0 * static_cast<double>(kept.size() - 1));
}

double nan_median(std::span<const double> values) {
    std::vector<double> kept = defined_values(values);
    if (kept.empty()) return not_a_number;
    const std::size_t middle = kept.size() / 2;
    std::nth_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(middle), kept.end());
    const double upper = kept[middle];
    if (kept.size() % 2 == 1) return upper;
    // nth_element leaves the smaller values in front of middle, so their maximum is the lower
    // middle. For example, {4, 1, 3, 2} gives upper 3 and lower 2, so the median is 2.5.
    const double lower = *std::max_element(kept.begin(), kept.begin() + static_cast<std::ptrdiff_t>(middle));
    return (lower + upper) / 2.0;
}

double mean(std::span<const double> values) {
    if (values.empty()) return not_a_number;
    double sum = 0.0;
    for (const double v : values) sum += v;
    return sum / static_cast<double>(values.size());
}

double standard_deviation(std::span<const double> values, unsigned ddof) {
    if (values.size() <= ddof) return not_a_number;
    const double centre = mean(values);
    double squares = 0.0;
    // The squares are taken about the mean in a second pass rather than from running sums.
    for (const double v : values) squares += (v - centre) * (v - centre);
    return std::sqrt(squares / static_cast<double>(values.size() - ddof));
}

double median_step(std::span<const double> x) {
    std::vector<double> steps;
    for (std::size_t i = 1; i < x.size(); ++i) {
        const double step = x[i] - x[i - 1];
        // Steps touching a NaN or infinite time are left out of the median.
        if (std::isfinite(step)) steps.push_back(step);
    }
    return nan_median(steps);
}

NoiseBand noise_band(std::span<const double> values, std::optional<double> known_deviation) {
    std::vector<double> band;
    for (const double v : values) {
        if (!std::isnan(v)) band.push_back(v);
    }
    if (band.empty()) return {};
    // With a known deviation the spread stays fixed, so only the centre moves from pass to pass.
    const auto spread_of = [known_deviation](const std::vector<double>& kept, double centre) {
        if (known_deviation) return *known_deviation;
        std::vector<double> distance(kept.size());
        for (std::size_t i = 0; i < kept.size(); ++i) distance[i] = std::abs(kept[i] - centre);
        // The factor 1.4826 scales the median absolute deviation to the standard deviation of
        // normally distributed values.
        return 1.4826 * nan_median(distance);
    };
    NoiseBand result{nan_median(band), spread_of(band, nan_median(band))};
    // The loop stops after three passes, or once the deviation is 0 or NaN, since a zero band
    // would keep nothing under the strict test below.
    for (int pass = 0; pass < 3 && result.deviation > 0.0; ++pass) {
        std::vector<double> kept;
        for (const double v : band) {
            if (std::abs(v - result.centre) < 2.5 * result.deviation) kept.push_back(v);
        }
        // An empty trim keeps the previous estimate rather than producing NaN.
        if (kept.empty()) break;
        const double centre = nan_median(kept);
        result = {centre, spread_of(kept, centre)};
    }
    return result;
}

}  // namespace elutra::numeric
