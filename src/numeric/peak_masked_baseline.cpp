/*
 * Builds a baseline that runs under peaks in two steps. peak_mask marks peak samples from the
 * residual against a first baseline, and masked_baseline then fits a Whittaker smoother through
 * the unmarked samples only. The mask from the first step is the input to the second.
 */
#include "numeric/peak_masked_baseline.hpp"

#include <algorithm>
#include <cmath>
#include <cstddef>

#include "io/error.hpp"
#include "numeric/penalized_least_squares.hpp"

namespace elutra::numeric {
namespace {

constexpr std::size_t running_half_width = 5;  // an 11-sample running mean

// Uses prefix sums so each mean costs O(1). Near the ends the window is cut short: at i = 0 it
// averages samples 0 to 5.
std::vector<double> running_mean(std::span<const double> values) {
    const std::size_t n = values.size();
    std::vector<double> prefix(n + 1, 0.0);
    for (std::size_t i = 0; i < n; ++i) {
        prefix[i + 1] = prefix[i] + values[i];
    }
    std::vector<double> mean(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::size_t from = i > running_half_width ? i - running_half_width : 0;
        const std::size_t to = std::min(n, i + running_half_width + 1);
        mean[i] = (prefix[to] - prefix[from]) / static_cast<double>(to - from);
    }
    return mean;
}

}  // namespace

std::vector<bool> peak_mask(std::span<const double> y, std::span<const double> baseline,
                            double centre, double sigma) {
    const std::size_t n = y.size();
    std::vector<double> residual(n);
    for (std::size_t i = 0; i < n; ++i) {
        residual[i] = y[i] - baseline[i] - centre;
    }
    const std::vector<double> mean = running_mean(residual);
    // The standard deviation of an 11-sample mean of independent noise of deviation sigma is sigma
    // / √11.
    const double mean_sigma = sigma / std::sqrt(2.0 * running_half_width + 1.0);
    std::vector<bool> mask(n, false);
    std::size_t i = 0;
    while (i < n) {
        if (residual[i] <= 4.0 * sigma) {
            ++i;
            continue;
        }
        std::size_t left = i;
        std::size_t right = i;
        // A sample joins the run while its residual is above 4 sigma or the smoothed residual is
        // still above one deviation of the mean.
        while (left > 0 && (residual[left - 1] > 4.0 * sigma || mean[left - 1] > mean_sigma)) {
            --left;
        }
        while (right + 1 < n && (residual[right + 1] > 4.0 * sigma || mean[right + 1] > mean_sigma)) {
            ++right;
        }
        // For left = 10 and right = 20 the margin is 6, so samples 4 to 26 are masked, clipped at
        // both ends of the signal.
        const std::size_t margin = (right - left) / 2 + 1;
        const std::size_t from = left > margin ? left - margin : 0;
        const std::size_t to = std::min(n - 1, right + margin);
        std::fill(mask.begin() + static_cast<std::ptrdiff_t>(from),
                  mask.begin() + static_cast<std::ptrdiff_t>(to) + 1, true);
        // Scanning resumes after the run; margins of neighbouring runs may overlap, and setting a
        // sample twice changes nothing.
        i = right + 1;
    }
    return mask;
}

std::vector<double> masked_baseline(std::span<const double> y, const std::vector<bool>& mask,
                                    double lam) {
    if (std::count(mask.begin(), mask.end(), false) < 2) {
        throw ValueError("A baseline needs at least two samples outside the peaks.");
    }
    std::vector<double> weights(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        // Zero weight takes the masked samples out of the fit, and every other sample counts
        // equally.
        weights[i] = mask[i] ? 0.0 : 1.0;
    }
    PenalizedLeastSquares system(y.size(), lam);
    return system.solve(weights, y);
}

}  // namespace elutra::numeric
