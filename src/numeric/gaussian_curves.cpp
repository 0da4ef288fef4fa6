/*
 * Evaluates plain and skewed Gaussians on sample grids, builds the evenly spaced grids and
 * extension ranges for drawing fitted peaks, and guesses starting parameters for a Gaussian fit.
 * extrapolate_gaussian builds its grid with fine_grid and fills it with one of the two evaluators.
 * Both evaluators write 0 where the sample lies so far out in the tail that exp underflows.
 */
#include "numeric/gaussian_curves.hpp"

#include <algorithm>
#include <cmath>

#include "io/error.hpp"
#include "io/number_text.hpp"
#include "numeric/curve_models.hpp"

namespace elutra::numeric {
namespace {

// exp(-z) is exactly 0 in double precision beyond this z, so model tails on long grids are
// written as 0 without evaluating it (the grids of extended curves are mostly tail).
constexpr double exp_underflow = 746.0;
// Caps fine_grid's point count, so a tiny step over a wide range fails with a message instead of
// allocating a huge vector.
constexpr double largest_grid = 1e8;

// Compares the Gaussian exponent with the underflow limit. For skewed_gaussian, sigma is passed as
// the width, and its z² equals the same d²/(2 sigma²), while its skew factor never exceeds 2.
bool in_tail(double t, double cen, double width) {
    const double d = t - cen;
    return d * d / (2.0 * width * width) > exp_underflow;
}

}  // namespace

std::vector<double> individual_gaussian(std::span<const double> x, double amp, double cen, double wid) {
    std::vector<double> values(x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!in_tail(x[i], cen, wid)) values[i] = gaussian(x[i], amp, cen, wid);
    }
    return values;
}

std::vector<double> skewed_gaussian(std::span<const double> x, double amp, double cen, double sigma,
                                    double alpha) {
    std::vector<double> values(x.size(), 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        if (!in_tail(x[i], cen, sigma)) values[i] = skewed_gaussian(x[i], amp, cen, sigma, alpha);
    }
    return values;
}

std::pair<double, double> calculate_gaus_extension_limits(double cen, double wid, double factor,
                                                          double max_tail_sigma, DegenerateRange degenerate) {
    // e = wid · factor is the core half-width; the tail adds max_tail_sigma times e on each side.
    // Example: cen 10, wid 0.5, factor 2, max_tail_sigma 3 gives e = 1, tail = 3 and the range [6,
    // 14].
    const double e = wid * factor;
    const double tail = e * max_tail_sigma;
    const double lo = cen - e - tail;
    const double hi = cen + e + tail;
    switch (degenerate) {
        case DegenerateRange::kept: return {lo, hi};
        case DegenerateRange::narrowed: {
            if (std::isfinite(lo) && std::isfinite(hi) && lo < hi) return {lo, hi};
            // An empty, reversed or non-finite range becomes cen ± 1 % of |e|, with e counted as
            // at least 1 and the result at least 1e-6. So e = 0 gives cen ± 0.01.
            const double half = std::max(1e-06, 0.01 * std::max(std::abs(e), 1.0));
            return {cen - half, cen + half};
        }
    }
    throw ValueError("Unknown rule for a degenerate extension range.");
}

std::vector<double> fine_grid(double lowest, double highest, double step) {
    // The count is rounded up, so the grid starts at lowest and stops before highest. Example: 0
    // to 1 in steps of 0.3 gives ceil(3.33) = 4 points: 0, 0.3, 0.6 and 0.9.
    const double count = std::ceil((highest - lowest) / step);
    // A zero or negative span, or a NaN quotient, yields an empty grid.
    if (!(count > 0.0)) return {};
    if (count > largest_grid) {
        throw ValueError("A grid from " + io::format_double(lowest) + " to " + io::format_double(highest) +
                         " in steps of " + io::format_double(step) + " is too large.");
    }
    std::vector<double> grid(static_cast<std::size_t>(count));
    // Each point is lowest plus k steps rather than a running sum, so rounding does not accumulate
    // along the grid.
    for (std::size_t k = 0; k < grid.size(); ++k) grid[k] = lowest + static_cast<double>(k) * step;
    return grid;
}

Curve extrapolate_gaussian(double amp, double cen, double wid, std::optional<double> skew, double lowest,
                           double highest, double step) {
    if (!(step > 0.0) || !std::isfinite(lowest) || !std::isfinite(highest)) {
        throw ValueError("A curve grid needs finite limits and a positive step.");
    }
    Curve curve;
    curve.x = fine_grid(lowest, highest, step);
    curve.y = skew ? skewed_gaussian(curve.x, amp, cen, wid, *skew) : individual_gaussian(curve.x, amp, cen, wid);
    return curve;
}

GaussianEstimate estimate_initial_gaussian_params(std::span<const double> x, std::span<const double> y,
                                                  Region region, std::size_t peak) {
    if (x.size() != y.size()) throw ValueError("Times and signal differ in length.");
    if (peak >= x.size()) throw ValueError("The peak position lies outside the window.");
    if (region.first > region.last || region.last >= x.size()) {
        throw ValueError("The fit region lies outside the window.");
    }
    // Height and centre are taken from the sample at peak; only the width is estimated from the
    // region.
    GaussianEstimate e{y[peak], x[peak], 0.0};
    const double half = e.height / 2.0;
    std::optional<std::size_t> first;
    std::size_t last = 0;
    std::size_t count = 0;
    for (std::size_t i = region.first; i <= region.last; ++i) {
        if (y[i] >= half) {
            if (!first) first = i;
            last = i;
            ++count;
        }
    }
    if (count >= 2) {
        // The span from the first to the last sample at or above half height is taken as the full
        // width at half maximum, even if lower samples lie between. Dividing by 2√(2 ln 2) ≈ 2.355
        // turns it into a standard deviation, so a span of 2.355 gives width 1.
        e.width = std::abs(x[last] - x[*first]) / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    } else {
        // With fewer than two samples at half height, the whole region is taken as six widths.
        e.width = (x[region.last] - x[region.first]) / 6.0;
    }
    return e;
}

}  // namespace elutra::numeric
