#pragma once
// Interactive figures: a top-level window of a given size in inches (100 pixels per
// inch) holding one or more stacked subplots, figure-level text, text boxes and
// buttons, with mouse, key and close callbacks, and PNG export.
//
//   Figure fig(8, 10, 3);                  // three subplots sharing the x axis
//   fig.axes(0).plot(t, y, {.color = Qt::black});
//   fig.on_key_press([&](const KeyEvent& e) { if (e.key == "enter") fig.close(); });
//   fig.show();
//   while (fig.exists()) process_events(0.05);
//   fig.save_png("sample.png", 100);
//
// A QApplication is created on first use when the program has none. Callbacks run
// on the GUI thread; an error escaping a callback is written to standard error and
// the window stays usable. Do not destroy a figure from inside its own callbacks
// other than through close().

#include "figure/application.hpp"
#include "figure/artist.hpp"
#include "figure/axes.hpp"
#include "figure/controls.hpp"
#include "figure/key_names.hpp"
#include "figure/legend.hpp"
#include "figure/style.hpp"

#include <QImage>
#include <QPointF>

#include <filesystem>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QWidget;

namespace elutra::figure {

enum class MouseButton { none = 0, left = 1, middle = 2, right = 3, back = 8, forward = 9 };

struct MouseEvent {
    int axes = -1;  // subplot index, -1 outside every subplot
    double x = std::numeric_limits<double>::quiet_NaN();  // data coordinates inside a subplot
    double y = std::numeric_limits<double>::quiet_NaN();
    MouseButton button = MouseButton::none;
    QPointF pixel{};  // canvas pixels, origin top left
    Qt::KeyboardModifiers modifiers{};
    double scroll = 0.0;  // wheel steps of a scroll event, positive away from the user
    [[nodiscard]] bool in_axes() const { return axes >= 0; }
};

struct KeyEvent {
    std::string key{};  // see key_name(): "enter", "up", "d", "D", "shift+delete", ...
    int qt_key = 0;
    Qt::KeyboardModifiers modifiers{};
};

class Figure {
public:
    // Throws ValueError for a non-positive size or fewer than one row.
    explicit Figure(double width_in = 6.4, double height_in = 4.8, int nrows = 1, bool share_x = true);
    ~Figure();
    Figure(Figure&& other) noexcept;
    Figure& operator=(Figure&& other) noexcept;
    Figure(const Figure&) = delete;
    Figure& operator=(const Figure&) = delete;

    [[nodiscard]] int axes_count() const;
    // Subplot i, top first. Throws ValueError when out of range.
    [[nodiscard]] Axes& axes(int index);
    [[nodiscard]] const Axes& axes(int index) const;
    [[nodiscard]] std::pair<double, double> size_inches() const;
    // Resizes the window, shown or not; exported images take the new size. Throws ValueError for a
    // non-positive size.
    void set_size_inches(double width_in, double height_in);

    // The figure title, centred at the top; a second call replaces the first.
    Text suptitle(std::string_view text, double font_size = 12.0, bool bold = false);
    // Text at figure fractions (x, y) from the bottom left; options.coords is ignored.
    Text text(double x, double y, std::string_view text, TextOptions options = {});

    // A one-row legend centred on figure fraction x with its top at figure fraction y; a second call
    // replaces the first. It lies above the subplots' content and is part of exported images.
    Legend legend(std::vector<LegendEntry> entries, double x, double y);

    // A text-entry box at a figure-fraction rectangle with `label` written to its left.
    TextBox add_text_box(const Rect& rect, std::string_view label, std::string_view initial = "");
    Button add_button(const Rect& rect, std::string_view label);

    // Callbacks; each returns an id for disconnect(). Mouse presses are reported
    // everywhere on the canvas (in_axes() tells whether inside a subplot), not on
    // the text boxes and buttons. Keys typed into a text box are not reported.
    int on_mouse_press(std::function<void(const MouseEvent&)> callback);
    // The button released; motion while a button is held (`button` is the held button, left
    // first); the mouse wheel turned over the canvas.
    int on_mouse_release(std::function<void(const MouseEvent&)> callback);
    int on_mouse_move(std::function<void(const MouseEvent&)> callback);
    int on_scroll(std::function<void(const MouseEvent&)> callback);
    int on_key_press(std::function<void(const KeyEvent&)> callback);
    // Called once when the window closes, by the user or by close().
    int on_close(std::function<void()> callback);
    void disconnect(int id);

    // Shows the window without waiting; the canvas takes the keyboard focus. Showing a
    // closed figure opens its window again.
    void show();
    // Closes the window (close callbacks run once). The figure keeps its content
    // and can still be exported.
    void close();
    // True until the window has been closed.
    [[nodiscard]] bool exists() const;

    // Requests a redraw at the next event processing; draw_now() redraws at once.
    // Drawing calls request redraws themselves, so draw() is rarely needed.
    void draw();
    void draw_now();

    void set_window_title(std::string_view title);
    // The box the subplots fill, in figure fractions, to leave room for controls below or above
    // them; until set, (0.125, 0.11) to (0.9, 0.88).
    void set_subplot_box(const Rect& box);

    // The figure as an image of (width_in * dpi) x (height_in * dpi) pixels, with
    // its visible text boxes and buttons. Works for figures that were never shown.
    [[nodiscard]] QImage to_image(double dpi = pixels_per_inch) const;
    // to_image into `image`, whose memory is reused when it already has that size (RGB32): a batch
    // draws each figure into the image of one written before.
    void render(QImage& image, double dpi = pixels_per_inch) const;
    // Writes to_image(dpi) as a PNG file, replacing the file in one step. Throws
    // WriteError when the folder does not exist or the file cannot be written.
    void save_png(const std::filesystem::path& path, double dpi = pixels_per_inch) const;

    // The top-level window and the drawing area, for tests and embedding.
    [[nodiscard]] QWidget* window() const;
    [[nodiscard]] QWidget* canvas() const;

private:
    struct Impl;
    enum class MouseAction { press, release, move, scroll };
    int add_mouse_handler(MouseAction action, std::function<void(const MouseEvent&)> callback);
    std::unique_ptr<Impl> _impl;
};

// Writes an image made by to_image as a PNG file, replacing the file in one step; the same
// WriteErrors as save_png. Needs no GUI thread, so a batch can encode while it draws the next figure.
void write_png(const QImage& image, const std::filesystem::path& path);

}  // namespace elutra::figure
