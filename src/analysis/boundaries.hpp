#pragma once
// Peak boundaries (derivative and threshold methods), Gaussian extension ranges, fine grids and the
// single-Gaussian start values.

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "analysis/analyzer_settings.hpp"

namespace elutra::analysis {

using PositionPair = std::pair<std::size_t, std::size_t>;
using TimeRange = std::pair<double, double>;

// The smoothed signal and the smoothed slope magnitude of a curve, which the derivative boundary
// search reads. Built once per curve so repeated searches on one trace share it.
class DerivativeProfile {
public:
    // ValueError for fewer than two samples (no slope exists) or lengths that differ.
    DerivativeProfile(std::span<const double> x, std::span<const double> y,
                      const SmoothingParams& smoothing);

    [[nodiscard]] std::size_t size() const { return _y_s.size(); }
    // (left, right) positions around the apex where the smoothed slope falls below `tolerance`
    // times its shoulder value, searched within `w_factor` half-height widths of the apex.
    [[nodiscard]] PositionPair calculate_boundaries(std::size_t apex, double tolerance = 0.02,
                                                    double w_factor = 3.0) const;

private:
    std::vector<double> _y_s;
    std::vector<double> _vel_s;
};

PositionPair calculate_boundaries(std::span<const double> x, std::span<const double> y,
                                  std::size_t apex, const SmoothingParams& smoothing,
                                  double tolerance = 0.02, double w_factor = 3.0);

// Boundaries where the normalised absolute slope falls below `threshold`, left and right of the
// sample closest in time to `center`.
PositionPair find_peak_boundaries(std::span<const double> x, std::span<const double> y,
                                  double center, double threshold = 0.1);

// (cen - s - t, cen + s + t) with s = wid · factor, t = s · max_tail_sigma; a narrow fallback when
// that is empty or not finite.
TimeRange calculate_gaus_extension_limits(double cen, double wid, double factor = 2.0,
                                          double max_tail_sigma = 3.0);

// x_min + k · step for k = 0, 1, ... while below x_max.
std::vector<double> fine_grid(double x_min, double x_max, double step);

struct Curve {
    std::vector<double> x;
    std::vector<double> y;
};

Curve extrapolate_gaussian(double amp, double cen, double wid, double x_min, double x_max,
                           double step = 0.001);

std::vector<double> individual_gaussian(std::span<const double> x, double amp, double cen,
                                        double wid);

struct GaussianGuess {
    double height = 0.0;
    double mean = 0.0;
    double stddev = 0.0;
};

// Height and mean at the peak sample; deviation from the full width at half height over all
// samples at or above half height, or a sixth of the time span when fewer than two reach it.
// ValueError when the peak lies outside the sequences or they differ in length.
GaussianGuess estimate_initial_gaussian_params(std::span<const double> x, std::span<const double> y,
                                               std::size_t peak);

// Position of the value closest to `target` (the first on ties). ValueError for an empty sequence.
std::size_t closest_position(std::span<const double> values, double target);

}  // namespace elutra::analysis
