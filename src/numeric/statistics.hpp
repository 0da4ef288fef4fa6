#pragma once
// Descriptive statistics on sequences of doubles.

#include <optional>
#include <span>

namespace elutra::numeric {

// Median of the defined (non-NaN) values; NaN when there is none. Infinities take part.
double nan_median(std::span<const double> values);

// q-th percentile (q in [0, 100]) of the defined values, interpolating linearly between order
// statistics (position q/100 · (k - 1) among the k sorted values); NaN when there is none.
// ValueError for q outside [0, 100].
double nan_percentile(std::span<const double> values, double q);

// Arithmetic mean; NaN for no values. NaN values propagate.
double mean(std::span<const double> values);

// Standard deviation with divisor N - ddof (ddof 0: population, 1: sample). NaN when
// N <= ddof. NaN values propagate.
double standard_deviation(std::span<const double> values, unsigned ddof);

// Median of the finite consecutive differences x[i+1] - x[i]; NaN when there is none (fewer than
// two samples). Callers choose their own fallback.
double median_step(std::span<const double> x);

// Middle and spread of a noise band that peaks stick out of: the median and the scaled median
// absolute deviation (1.4826 · MAD), recomputed three times over the values within 2.5 deviations
// of the previous middle. With a known deviation only the middle is estimated, trimming with it.
// Both 0 for no defined values.
struct NoiseBand {
    double centre = 0.0;
    double deviation = 0.0;
};
NoiseBand noise_band(std::span<const double> values, std::optional<double> known_deviation = std::nullopt);

}  // namespace elutra::numeric
