// Wheel zoom, drag to pan and the way back to the whole display window. The display window itself
// (the `w` boxes) is what the group keeps; the view is only how much of it is on screen.
#include <algorithm>
#include <cmath>
#include <utility>

#include "analysis/window/gdgt_analyzer.hpp"

namespace elutra::analysis {
namespace {

constexpr double zoom_per_step = 0.8;     // share of the view kept per wheel step in
constexpr double narrowest_view = 0.05;   // minutes
constexpr double drag_threshold = 4.0;    // pixels a press may wander and still be a click

}  // namespace

void GDGTAnalyzer::add_view_controls() {
    if (_full_view_button) {
        return;
    }
    _full_view_button = _fig->add_button({0.86, 0.965, 0.12, 0.025}, "Full window (Home)");
    _full_view_button->on_clicked([this] { reset_view(); });
}

void GDGTAnalyzer::set_view(double left, double right) {
    for (std::size_t i = 0; i < traces().size(); ++i) {
        figure::Axes& ax = axes(i);
        ax.set_xlim(left, right);
        ax.set_ylim(0.0, 1.1 * _visible_ymax(i));
        _refresh_peak_annotations_for_axis(i);
    }
    _fig->draw();
}

void GDGTAnalyzer::zoom_view(double time, double steps) {
    if (!_fig || !std::isfinite(time) || steps == 0.0) {
        return;
    }
    const auto [left, right] = axes(0).xlim();
    const double kept = std::pow(zoom_per_step, steps);
    const double width = std::max(narrowest_view, (right - left) * kept);
    // The time under the cursor stays under the cursor.
    const double new_left = time - (time - left) / (right - left) * width;
    set_view(new_left, new_left + width);
}

void GDGTAnalyzer::pan_view(double minutes) {
    const auto [left, right] = axes(0).xlim();
    set_view(left + minutes, right + minutes);
}

void GDGTAnalyzer::reset_view() { set_view(_window_bounds.start, _window_bounds.end); }

void GDGTAnalyzer::on_press(const figure::MouseEvent& event) {
    _press = event;
    _drag_pixel.reset();
}

void GDGTAnalyzer::on_move(const figure::MouseEvent& event) {
    if (!_press || !_press->in_axes() || event.button != figure::MouseButton::left) {
        return;
    }
    const QPointF moved = event.pixel - _press->pixel;
    if (!_drag_pixel && std::hypot(moved.x(), moved.y()) < drag_threshold) {
        return;
    }
    // Each step moves the data under the cursor along with it.
    const figure::Axes& ax = axes(static_cast<std::size_t>(_press->axes));
    const QPointF last = _drag_pixel.value_or(_press->pixel);
    _drag_pixel = event.pixel;
    pan_view(ax.to_data(last).first - ax.to_data(event.pixel).first);
}

void GDGTAnalyzer::on_release() {
    const std::optional<figure::MouseEvent> press = std::exchange(_press, std::nullopt);
    if (press && !_drag_pixel) {
        on_click(*press);
    }
    _drag_pixel.reset();
}

}  // namespace elutra::analysis
