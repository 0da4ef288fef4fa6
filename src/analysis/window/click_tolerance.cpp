#include "analysis/window/click_tolerance.hpp"

#include <algorithm>
#include <cmath>

namespace elutra::analysis {

double click_tolerance(const figure::Axes& axes, double time) {
    const QPointF pixel = axes.to_pixel(time, axes.ylim().first);
    const double shifted = axes.to_data(pixel + QPointF(click_tolerance_pixels, 0.0)).first;
    const double span = std::abs(shifted - time);
    // An axes not laid out yet has no pixel scale; the fixed time still applies.
    return std::isfinite(span) ? std::max(min_click_tolerance, span) : min_click_tolerance;
}

}  // namespace elutra::analysis
