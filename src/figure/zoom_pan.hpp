#pragma once
// Wheel zoom and drag pan on a time axis, shared by the interactive plot windows: where the view
// goes after wheel steps, and whether a mouse press became a click or a drag. Nothing here draws;
// each window applies the views to its axes.

#include <optional>
#include <utility>

#include <QPointF>

#include "figure/figure.hpp"

namespace elutra::figure {

// A view of the time axis as (left, right), as Axes::xlim() gives it.
using View = std::pair<double, double>;

// The view after `steps` wheel steps at `anchor` (positive steps zoom in; each keeps 80 % of the
// width), never narrower than `narrowest`. The anchor keeps its place on screen.
[[nodiscard]] View zoomed(View view, double anchor, double steps, double narrowest);

// One step of a drag: the subplot it began in, and the canvas pixels it moved between.
struct DragStep {
    int axes = -1;
    QPointF from;
    QPointF to;
};

// How far a drag step moves the view along the time axis of `axes`, so that the data under the
// cursor moves with it.
[[nodiscard]] double drag_shift(const Axes& axes, const DragStep& step);

// Tells clicks from drags. A press inside a subplot that then wanders a few pixels with the left
// button held is a drag; released before that, it was a click.
class ClickOrDrag {
public:
    static constexpr double threshold = 4.0;  // pixels a press may wander and still be a click

    void press(const MouseEvent& event);
    // The step since the last move while dragging; nothing while the press may still be a click.
    [[nodiscard]] std::optional<DragStep> move(const MouseEvent& event);
    // The press when the gesture ends as a click; nothing after a drag or without a press.
    [[nodiscard]] std::optional<MouseEvent> release();

private:
    std::optional<MouseEvent> _press;
    std::optional<QPointF> _drag_pixel;  // where the drag in progress was last seen
};

}  // namespace elutra::figure
