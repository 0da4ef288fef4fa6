/*
 * Turns lists of known peaks into sampled traces. time_grid gives evenly spaced times,
 * noise_free_trace sums the peaks of one trace over them, and measured_trace adds baseline and
 * noise drawn from a caller's generator, so the order of calls fixes which draws each trace gets.
 * Each peak also reports its exact area and apex time for the truth files.
 */
#include "examples/synthetic_trace.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

#include "numeric/curve_models.hpp"

namespace elutra::examples {

double SyntheticPeak::value(double t) const { return numeric::skewed_gaussian(t, amplitude, center, sigma, tailing); }

double SyntheticPeak::area() const { return amplitude * sigma * std::sqrt(2.0 * std::numbers::pi); }

double SyntheticPeak::apex() const {
    // Golden-section search: the curve has one maximum, within a sigma or so of the centre.
    const double ratio = (std::sqrt(5.0) - 1.0) / 2.0;
    // The bracket spans four sigma around the centre and shrinks by the golden ratio until it is
    // under 1e-9 min wide, so the maximum must lie within two sigma of the centre.
    double low = center - 2.0 * sigma;
    double high = center + 2.0 * sigma;
    while (high - low > 1e-9) {
        const double left = high - ratio * (high - low);
        const double right = low + ratio * (high - low);
        // Keep the side with the larger value: a single maximum cannot lie beyond the lower of the
        // two probes.
        if (value(left) < value(right)) {
            low = left;
        } else {
            high = right;
        }
    }
    return (low + high) / 2.0;
}

std::vector<double> time_grid(double start, double step, std::size_t count) {
    std::vector<double> times(count);
    for (std::size_t k = 0; k < count; ++k) {
        times[k] = start + static_cast<double>(k) * step;
    }
    return times;
}

std::vector<double> noise_free_trace(const std::vector<double>& times, const std::vector<SyntheticPeak>& peaks,
                                     std::string_view trace) {
    std::vector<double> values(times.size(), 0.0);
    for (const SyntheticPeak& peak : peaks) {
        if (peak.trace != trace) {
            continue;
        }
        // Beyond 12 sigma the peak is below 1e-31 of its height.
        const auto first = std::lower_bound(times.begin(), times.end(), peak.center - 12.0 * peak.sigma);
        const auto last = std::upper_bound(times.begin(), times.end(), peak.center + 12.0 * peak.sigma);
        for (auto it = first; it != last; ++it) {
            values[static_cast<std::size_t>(it - times.begin())] += peak.value(*it);
        }
    }
    return values;
}

std::vector<double> measured_trace(const std::vector<double>& times, const std::vector<SyntheticPeak>& peaks,
                                   std::string_view trace, const Baseline& baseline, const NoiseModel& noise,
                                   NormalNoise& random, bool non_negative) {
    std::vector<double> values = noise_free_trace(times, peaks, trace);
    for (std::size_t k = 0; k < times.size(); ++k) {
        const double clean = values[k] + baseline.at(times[k]);
        // The noise spread grows with the signal including baseline: with sd 80 and relative 0.01,
        // a clean value of 3000 gets a spread of 110.
        const double measured = clean + random.normal(0.0, noise.sd + noise.relative * std::abs(clean));
        values[k] = non_negative ? std::max(0.0, measured) : measured;
    }
    return values;
}

}  // namespace elutra::examples
