/*
 * Marks each sample of y as baseline or peak. rolling_std gives each sample the deviation of its
 * reflected window, noise_level reduces those deviations to one typical value, and
 * std_distribution_mask clears a widened run of the mask around every sample above num_std times
 * that value. The helpers share no state.
 */
#include "numeric/std_distribution.hpp"

#include <cmath>
#include <cstdlib>

#include "io/error.hpp"
#include "numeric/statistics.hpp"

namespace elutra::numeric {
namespace {

// Caps the refinement rounds of noise_level, so that a level that never settles still returns.
constexpr std::size_t max_noise_rounds = 1000;

// Position in y of padded position k (k - half_window in y's coordinates), reflecting about the end
// samples without repeating them, as often as needed for windows longer than y.
std::size_t reflected(std::ptrdiff_t j, std::size_t n) {
    if (n == 1) return 0;
    // Worked: with n = 4 the period is 6; j = -2 folds to 2, and j = 5 folds to 5 and then to 6 -
    // 5 = 1, giving indices 2, 1 | 0, 1, 2, 3 | 2, 1.
    const auto period = static_cast<std::ptrdiff_t>(2 * (n - 1));
    std::ptrdiff_t folded = std::abs(j) % period;
    if (folded > static_cast<std::ptrdiff_t>(n - 1)) folded = period - folded;
    return static_cast<std::size_t>(folded);
}

std::vector<double> rolling_std(std::span<const double> y, std::size_t half_window) {
    const std::size_t n = y.size();
    const std::size_t width = 2 * half_window + 1;
    // Padded index k holds y at k - half_window, so the window of sample i is padded[i, i +
    // width).
    std::vector<double> padded(n + 2 * half_window);
    for (std::size_t k = 0; k < padded.size(); ++k)
        padded[k] = y[reflected(static_cast<std::ptrdiff_t>(k) - static_cast<std::ptrdiff_t>(half_window), n)];
    std::vector<double> deviations(n);
    for (std::size_t i = 0; i < n; ++i) {
        const std::span<const double> window(padded.data() + i, width);
        double sum = 0.0;
        for (const double v : window) sum += v;
        const double centre = sum / static_cast<double>(width);
        double squares = 0.0;
        for (const double v : window) squares += (v - centre) * (v - centre);
        deviations[i] = width > 1 ? std::sqrt(squares / static_cast<double>(width - 1)) : 0.0;
    }
    return deviations;
}

// The typical deviation of the noise: the median of the deviations, recomputed over the deviations
// below twice the current value until it settles.
double noise_level(const std::vector<double>& deviations) {
    double level = nan_median(deviations);
    std::vector<double> low;
    for (std::size_t round = 0; round < max_noise_rounds && level > 0.0; ++round) {
        low.clear();
        for (const double d : deviations)
            if (d < 2.0 * level) low.push_back(d);
        const double next = nan_median(low);
        const bool settled = std::abs(next - level) < 0.001 * level;
        level = next;
        if (settled) break;
    }
    return level;
}

}  // namespace

std::vector<bool> std_distribution_mask(std::span<const double> y, const StdDistributionSettings& settings) {
    const std::size_t n = y.size();
    if (n == 0) return {};
    for (const double v : y)
        if (!std::isfinite(v)) throw ValueError("Baseline points cannot be classified on undefined or infinite values.");

    const std::vector<double> deviations = rolling_std(y, settings.half_window);
    const double threshold = settings.num_std * noise_level(deviations);
    std::vector<bool> baseline(n, true);
    const std::size_t fill = settings.fill_half_window;
    for (std::size_t i = 0; i < n; ++i) {
        // The negated comparison means a NaN threshold marks no peak.
        if (!(deviations[i] > threshold)) continue;
        // Worked: fill = 3 at i = 1 clears samples 0 to 4; the start clamps at 0 to avoid unsigned
        // wraparound.
        const std::size_t first = i >= fill ? i - fill : 0;
        const std::size_t last = std::min(n - 1, i + fill);
        for (std::size_t k = first; k <= last; ++k) baseline[k] = false;
    }
    return baseline;
}

}  // namespace elutra::numeric
