#pragma once
// Zoom and pan for the one plot of an FID window: the wheel zooms the time axis around the cursor,
// a drag with the left button pans, and Home or the "Full view (Home)" button go back to the whole
// chromatogram; y follows the data in view. A press that does not become a drag reaches the window
// as a click when the button is released. A one-line key help sits above the plot.

#include <functional>
#include <span>
#include <string_view>

#include "figure/figure.hpp"
#include "figure/zoom_pan.hpp"

namespace elutra::fid {

class PlotNavigation {
public:
    // Where the "Full view (Home)" button and the key help line go, in figure fractions.
    struct Layout {
        figure::Rect button;
        double help_y = 0.955;  // the help line's middle
    };

    // x and y are the plotted data and must outlive the navigation; the full view is the plot's
    // limits as they are now. `on_click` gets the presses that stay clicks.
    PlotNavigation(figure::Figure& fig, std::span<const double> x, std::span<const double> y, const Layout& layout,
                   std::string_view key_help, std::function<void(const figure::MouseEvent&)> on_click);
    PlotNavigation(const PlotNavigation&) = delete;
    PlotNavigation& operator=(const PlotNavigation&) = delete;

    // Wheel steps at `anchor` (positive: in), a shift in minutes, and the full view.
    void zoom(double anchor, double steps);
    void pan(double minutes);
    void reset();
    // The time range shown, with y fitted to the data inside it.
    void set_view(figure::View view);

    // The full view without the key help and the button, as a saved figure shows the sample.
    void prepare_for_saving();

    [[nodiscard]] const figure::Button& full_view_button() const { return _button; }
    [[nodiscard]] const figure::Text& key_help() const { return _help; }

    // Called after every change of the view made here.
    std::function<void()> on_view_changed;

private:
    [[nodiscard]] figure::View visible_y_range(figure::View view) const;

    figure::Figure& _fig;
    std::span<const double> _x;
    std::span<const double> _y;
    figure::View _full_x;
    figure::View _full_y;
    figure::ClickOrDrag _gesture;
    figure::Button _button;
    figure::Text _help;
};

}  // namespace elutra::fid
