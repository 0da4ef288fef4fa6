#pragma once
// Gaussian peak curves of both peak engines: values on a time axis, the range a fitted peak is
// extended over, the fine grid it is evaluated on, and start values for a fit.

#include <cstddef>
#include <optional>
#include <span>
#include <utility>
#include <vector>

namespace elutra::numeric {

// amp · exp(-(t - cen)² / (2 wid²)) at every t.
std::vector<double> individual_gaussian(std::span<const double> x, double amp, double cen, double wid);
// amp · exp(-z²) · (1 + erf(alpha z)), z = (t - cen) / (sigma √2), at every t.
std::vector<double> skewed_gaussian(std::span<const double> x, double amp, double cen, double sigma,
                                    double alpha);

struct Curve {
    std::vector<double> x;
    std::vector<double> y;
};

// What calculate_gaus_extension_limits gives for a range that is empty or not finite.
enum class DegenerateRange {
    kept,      // the range as computed
    narrowed,  // cen ∓ max(1e-06, 0.01 · max(|wid · factor|, 1))
};

// (cen - e - e · max_tail_sigma, cen + e + e · max_tail_sigma) with e = wid · factor. ValueError for
// a degenerate-range rule that is none of the above.
std::pair<double, double> calculate_gaus_extension_limits(double cen, double wid, double factor,
                                                          double max_tail_sigma, DegenerateRange degenerate);

// The times lowest + k · step for k < ceil((highest - lowest) / step): highest itself is excluded;
// empty when that count is not positive (or undefined). ValueError beyond 1e8 points.
std::vector<double> fine_grid(double lowest, double highest, double step);

// The Gaussian (or, with a skew, the skewed Gaussian with alpha = skew) on fine_grid(lowest, highest,
// step). ValueError when a limit is not finite or the step is not positive.
Curve extrapolate_gaussian(double amp, double cen, double wid, std::optional<double> skew, double lowest,
                           double highest, double step);

struct GaussianEstimate {
    double height = 0.0;
    double centre = 0.0;
    double width = 0.0;
};

// Positions first..last inclusive of an ascending time axis.
struct Region {
    std::size_t first = 0;
    std::size_t last = 0;
};

// Height and centre at the peak position; width from the full width at half maximum over the region
// (first to last sample at or above half height, not necessarily contiguous), or the region's time
// span / 6 when fewer than two samples reach half height. ValueError when x and y differ in length or
// the peak or the region lies outside them.
GaussianEstimate estimate_initial_gaussian_params(std::span<const double> x, std::span<const double> y,
                                                  Region region, std::size_t peak);

}  // namespace elutra::numeric
