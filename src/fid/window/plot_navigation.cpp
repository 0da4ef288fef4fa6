/*
 * Adds zoom, pan and full-view handling to a figure's first axes. The constructor records the
 * current limits as the full view, adds the button and the help text, and routes the figure's
 * events. The gesture tracker decides whether a press becomes a drag, which pans, or stays a
 * click, which reaches on_click on release. zoom and pan go through set_view, which refits y to
 * the data in view, while reset restores the recorded limits. Both redraw and then call
 * on_view_changed.
 */
#include "fid/window/plot_navigation.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <utility>

namespace elutra::fid {
namespace {

constexpr double narrowest_view = 0.02;  // minutes: a few samples of a narrow GC peak
constexpr double y_margin = 0.05;        // share of the data's height left above and below it
constexpr double help_font_size = 9.0;
constexpr double help_left = 0.02;  // figure fraction: the line may be wider than the plot

}  // namespace

PlotNavigation::PlotNavigation(figure::Figure& fig, std::span<const double> x, std::span<const double> y,
                               const Layout& layout, std::string_view key_help,
                               std::function<void(const figure::MouseEvent&)> on_click)
    : _fig(fig), _x(x), _y(y), _full_x(fig.axes(0).xlim()), _full_y(fig.axes(0).ylim()) {
    _button = _fig.add_button(layout.button, "Full view (Home)");
    _button.on_clicked([this] { reset(); });
    figure::TextOptions help_options;
    help_options.ha = figure::HAlign::left;
    help_options.va = figure::VAlign::center;
    help_options.font_size = help_font_size;
    help_options.color = figure::color("#51616d");
    _help = _fig.text(help_left, layout.help_y, key_help, help_options);

    _fig.on_scroll([this](const figure::MouseEvent& event) {
        if (event.in_axes()) zoom(event.x, event.scroll);
    });
    _fig.on_mouse_press([this](const figure::MouseEvent& event) { _gesture.press(event); });
    _fig.on_mouse_move([this](const figure::MouseEvent& event) {
        if (const auto step = _gesture.move(event)) pan(figure::drag_shift(_fig.axes(step->axes), *step));
    });
    _fig.on_mouse_release([this, on_click = std::move(on_click)](const figure::MouseEvent&) {
        if (const auto click = _gesture.release()) on_click(*click);
    });
    _fig.on_key_press([this](const figure::KeyEvent& event) {
        if (event.key == "home") reset();
    });
}

void PlotNavigation::zoom(double anchor, double steps) {
    // A non-finite cursor time or a zero wheel step leaves the view alone.
    if (!std::isfinite(anchor) || steps == 0.0) return;
    set_view(figure::zoomed(_fig.axes(0).xlim(), anchor, steps, narrowest_view));
}

void PlotNavigation::pan(double minutes) {
    const auto [left, right] = _fig.axes(0).xlim();
    // Keeps the width: a view of (5, 17) panned by 1.5 becomes (6.5, 18.5), and then y is
    // refitted.
    set_view({left + minutes, right + minutes});
}

void PlotNavigation::reset() {
    figure::Axes& axes = _fig.axes(0);
    axes.set_xlim(_full_x.first, _full_x.second);
    axes.set_ylim(_full_y.first, _full_y.second);
    _fig.draw();
    if (on_view_changed) on_view_changed();
}

void PlotNavigation::set_view(figure::View view) {
    figure::Axes& axes = _fig.axes(0);
    axes.set_xlim(view.first, view.second);
    const auto [bottom, top] = visible_y_range(view);
    // With no finite data in view, low stays infinite and the range comes out reversed; with flat
    // data bottom equals top. In both cases the y limits stay as they were.
    if (bottom < top) axes.set_ylim(bottom, top);
    _fig.draw();
    if (on_view_changed) on_view_changed();
}

figure::View PlotNavigation::visible_y_range(figure::View view) const {
    double low = std::numeric_limits<double>::infinity();
    double high = -std::numeric_limits<double>::infinity();
    for (std::size_t i = 0; i < _x.size() && i < _y.size(); ++i) {
        if (_x[i] >= view.first && _x[i] <= view.second && std::isfinite(_y[i])) {
            low = std::min(low, _y[i]);
            high = std::max(high, _y[i]);
        }
    }
    // Visible data from 10 to 110 gives a margin of 5 and the range (5, 115).
    const double margin = y_margin * (high - low);
    return {low - margin, high + margin};
}

void PlotNavigation::prepare_for_saving() {
    _help.set_visible(false);
    _button.set_visible(false);
    // reset runs after hiding, so the saved image shows the whole recorded view.
    reset();
}

}  // namespace elutra::fid
