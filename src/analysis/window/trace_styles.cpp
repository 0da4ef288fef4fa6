/*
 * Builds the look of each curve and fill in a trace's subplot, and a legend whose entries take
 * their colour, alpha and width from those same builders, so the plot and legend stay in step.
 */
#include "analysis/window/trace_styles.hpp"

namespace elutra::analysis {
namespace {

// The legend entry takes the style's colour, alpha and width, so it matches the drawn line.
figure::LegendEntry line_entry(const char* label, const figure::LineOptions& style) {
    return {.label = label, .color = style.color, .alpha = style.alpha, .width = style.width};
}

}  // namespace

figure::LineOptions raw_data_style() { return {.color = figure::color("grey"), .alpha = 0.3}; }

figure::LineOptions smoothed_style() { return {.color = Qt::black}; }

figure::LineOptions baseline_style() { return {.color = figure::color("C0"), .width = 0.8}; }

figure::LineOptions fit_style() { return {.color = figure::color("C1"), .width = 1.0}; }

figure::FillOptions area_style() { return {.color = figure::color("grey"), .alpha = 0.5}; }

std::vector<figure::LegendEntry> legend_entries() {
    const figure::FillOptions area = area_style();
    // The peak area is a fill, so its entry is built directly with area set instead of through
    // line_entry.
    return {line_entry("Data", raw_data_style()),
            line_entry("Smoothed, baseline removed", smoothed_style()),
            line_entry("Baseline", baseline_style()),
            line_entry("Fit", fit_style()),
            {.label = "Peak area", .color = area.color, .alpha = area.alpha, .area = true}};
}

}  // namespace elutra::analysis
