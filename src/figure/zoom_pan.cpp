/*
 * Computes wheel-zoom views and drag-pan shifts, and tells a click from a drag. ClickOrDrag
 * expects press, then any moves, then release; it keeps the press until release and the last drag
 * pixel, so each move reports only the step since the previous one.
 */
#include "figure/zoom_pan.hpp"

#include <algorithm>
#include <cmath>

namespace elutra::figure {
namespace {

constexpr double zoom_per_step = 0.8;  // share of the view kept per wheel step in

}  // namespace

View zoomed(View view, double anchor, double steps, double narrowest) {
    const auto [left, right] = view;
    // Two steps on a width of 10 give 10 × 0.8² = 6.4; negative steps widen instead.
    const double width = std::max(narrowest, (right - left) * std::pow(zoom_per_step, steps));
    // The anchor keeps its fraction of the width: anchor 3 in (0, 10) sits at 0.3, so with width
    // 6.4 the new left is 3 − 1.92 = 1.08.
    const double new_left = anchor - (anchor - left) / (right - left) * width;
    return {new_left, new_left + width};
}

double drag_shift(const Axes& axes, const DragStep& step) {
    // Only the x part counts; taking from minus to moves the view against the cursor, so the data
    // under it follow.
    return axes.to_data(step.from).first - axes.to_data(step.to).first;
}

void ClickOrDrag::press(const MouseEvent& event) {
    _press = event;
    _drag_pixel.reset();
}

std::optional<DragStep> ClickOrDrag::move(const MouseEvent& event) {
    if (!_press || !_press->in_axes() || event.button != MouseButton::left) {
        return std::nullopt;
    }
    const QPointF moved = event.pixel - _press->pixel;
    // Before the cursor first wanders threshold pixels, the press may still be a click; once
    // dragging, every move is a step.
    if (!_drag_pixel && std::hypot(moved.x(), moved.y()) < threshold) {
        return std::nullopt;
    }
    const QPointF last = _drag_pixel.value_or(_press->pixel);
    _drag_pixel = event.pixel;
    return DragStep{_press->axes, last, event.pixel};
}

std::optional<MouseEvent> ClickOrDrag::release() {
    std::optional<MouseEvent> click = std::exchange(_press, std::nullopt);
    // Any drag step means the release reports no click.
    if (_drag_pixel) {
        click.reset();
    }
    _drag_pixel.reset();
    return click;
}

}  // namespace elutra::figure
