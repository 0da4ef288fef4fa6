#pragma once
// How the curves and areas of a trace's subplot look, and the window's legend that names them.

#include <vector>

#include "figure/legend.hpp"
#include "figure/style.hpp"

namespace elutra::analysis {

// The signal as read, faint behind the rest.
[[nodiscard]] figure::LineOptions raw_data_style();
// The smoothed, baseline-corrected signal that peaks are detected on.
[[nodiscard]] figure::LineOptions smoothed_style();
// The baseline taken off the signal as read.
[[nodiscard]] figure::LineOptions baseline_style();
// The fitted curve of a selected peak, and the area under it that is its result.
[[nodiscard]] figure::LineOptions fit_style();
[[nodiscard]] figure::FillOptions area_style();

// One entry per style above, in drawing order.
[[nodiscard]] std::vector<figure::LegendEntry> legend_entries();

}  // namespace elutra::analysis
