#pragma once
// Peak boundaries (derivative and threshold methods) and the extension rules of fitted Gaussians.

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

#include "analysis/analyzer_settings.hpp"
#include "numeric/gaussian_curves.hpp"

namespace elutra::analysis {

// Extension ranges of this workflow: a tail of 3 × factor · wid, narrowed around cen when empty or
// not finite.
inline constexpr double extension_tail_sigma = 3.0;
inline constexpr numeric::DegenerateRange degenerate_range = numeric::DegenerateRange::narrowed;

using numeric::Curve;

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
    [[nodiscard]] const std::vector<double>& smoothed() const { return _y_s; }
    // (left, right) positions around the apex where the smoothed slope falls below `tolerance`
    // times its shoulder value, searched within `w_factor` half-height widths of the apex.
    [[nodiscard]] PositionPair boundaries(std::size_t apex, double tolerance = 0.02,
                                          double w_factor = 3.0) const;

private:
    std::vector<double> _y_s;
    std::vector<double> _vel_s;
};

// The same search on a curve of its own.
PositionPair derivative_boundaries(std::span<const double> x, std::span<const double> y,
                                   std::size_t apex, const SmoothingParams& smoothing,
                                   double tolerance = 0.02, double w_factor = 3.0);

// Boundaries where the normalised absolute slope falls below `threshold`, left and right of the
// sample closest in time to `center`.
PositionPair find_peak_boundaries(std::span<const double> x, std::span<const double> y,
                                  double center, double threshold = 0.1);

// Position of the value closest to `target` (the first on ties). ValueError for an empty sequence.
std::size_t closest_position(std::span<const double> values, double target);

}  // namespace elutra::analysis
