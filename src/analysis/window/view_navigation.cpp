// Wheel zoom, drag to pan and the way back to the whole display window. The display window itself
// (the `w` boxes) is what the group keeps; the view is only how much of it is on screen.
#include <cmath>

#include "analysis/window/gdgt_analyzer.hpp"

namespace elutra::analysis {
namespace {

constexpr double narrowest_view = 0.05;  // minutes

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
    const auto [left, right] = figure::zoomed(axes(0).xlim(), time, steps, narrowest_view);
    set_view(left, right);
}

void GDGTAnalyzer::pan_view(double minutes) {
    const auto [left, right] = axes(0).xlim();
    set_view(left + minutes, right + minutes);
}

void GDGTAnalyzer::reset_view() { set_view(_window_bounds.start, _window_bounds.end); }

void GDGTAnalyzer::on_press(const figure::MouseEvent& event) { _gesture.press(event); }

void GDGTAnalyzer::on_move(const figure::MouseEvent& event) {
    if (const auto step = _gesture.move(event)) {
        pan_view(figure::drag_shift(axes(static_cast<std::size_t>(step->axes)), *step));
    }
}

void GDGTAnalyzer::on_release() {
    if (const auto click = _gesture.release()) {
        on_click(*click);
    }
}

}  // namespace elutra::analysis
