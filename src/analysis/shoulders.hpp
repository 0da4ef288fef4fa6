#pragma once
// Peaks without a maximum of their own: a small peak on the flank of a larger one, or the smaller of
// two peaks about one width apart, shows only as a bend in the signal. Its apex is a dip of the
// signal's second derivative apart from the dip of the larger peak's apex.

#include <cstddef>
#include <span>
#include <vector>

#include "analysis/analyzer_settings.hpp"

namespace elutra::analysis {

// Positions of the shoulders of `y` (the baseline-corrected signal), ascending: dips of the smoothed
// second derivative deeper than `significance` of its noise deviations below their surroundings,
// where the smoothed signal stands at least `threshold` high, other than the dip nearest each of the
// `peaks` within its half-height width (that dip is the peak's own apex).
std::vector<std::size_t> find_shoulders(std::span<const double> y, std::span<const std::size_t> peaks,
                                        double threshold, const SmoothingParams& smoothing,
                                        double significance = 6.0);

}  // namespace elutra::analysis
