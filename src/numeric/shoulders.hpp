#pragma once
// Peaks without a maximum of their own: a small peak on the flank of a larger one, or the smaller of
// two peaks about one width apart, shows only as a bend in the signal. Its apex is a dip of the
// signal's second derivative apart from the dip of the larger peak's apex.

#include <cstddef>
#include <span>
#include <utility>
#include <vector>

namespace elutra::numeric {

// Positions of the shoulders of `y` (the baseline-corrected signal), ascending: dips of its smoothed
// second derivative deeper than `significance` of its noise deviations below their surroundings,
// where `ys` (y as the caller smooths it for peak detection) stands at least `threshold` high, other
// than the dip nearest each of the `peaks` within its half-height width (that dip is the peak's own
// apex). y is smoothed before the differencing and the curvature after it, both with a window of
// 2 × window + 1 samples (so noise does not fill it with dips) and order max(order, 2). Empty when y
// holds fewer than 4 × window + 3 samples or has no noise.
std::vector<std::size_t> find_shoulders(std::span<const double> y, std::span<const double> ys,
                                        std::span<const std::size_t> peaks, double threshold, std::size_t window,
                                        std::size_t order, double significance);

// First and last positions around `peak` where `ys` stays above half the value at `peak`.
std::pair<std::size_t, std::size_t> half_height_span(std::span<const double> ys, std::size_t peak);

}  // namespace elutra::numeric
