#pragma once
// How far from a click a detected peak still counts as the one clicked: a fixed time or a few
// pixels at the current zoom, whichever is wider, so a click a little off a peak at full view
// still selects it, and close peaks stay apart when zoomed in.

#include "figure/axes.hpp"

namespace elutra::analysis {

inline constexpr double min_click_tolerance = 0.1;  // minutes
inline constexpr double click_tolerance_pixels = 8.0;

// The tolerance in minutes around `time` on `axes` as the axes are drawn now.
[[nodiscard]] double click_tolerance(const figure::Axes& axes, double time);

}  // namespace elutra::analysis
