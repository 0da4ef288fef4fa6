#pragma once
// Private to the figure layer: the QCustomPlot widget laid out like a stack of
// subplots, and the top-level window that holds it with its text boxes and buttons.

#include "figure/style.hpp"

#include <qcustomplot.h>

#include <QImage>
#include <QPointer>

#include <functional>
#include <map>
#include <span>
#include <string_view>
#include <vector>

class QLabel;

namespace elutra::figure::detail {

// Runs an event callback; an escaping error is written to standard error so the
// window stays usable (an exception must never unwind through Qt's event loop).
void guarded_call(const std::function<void()>& callback);

[[nodiscard]] QString to_qstring(std::string_view text);

// Throws ValueError unless x and y have the same number of values.
void check_same_length(std::span<const double> x, std::span<const double> y);

[[nodiscard]] QPen make_pen(const QColor& color, double alpha, Dash dash, double width_points);

class Canvas : public QCustomPlot {
    Q_OBJECT
public:
    Canvas(QWidget* parent, QSize size, int nrows, bool share_x);

    // Takes the size at once, also while hidden (Qt delivers a hidden widget's resize only on showing).
    void set_size(QSize size);

    [[nodiscard]] QCPAxisRect* subplot(int index) const { return _subplots.at(static_cast<std::size_t>(index)); }
    [[nodiscard]] int subplot_count() const { return static_cast<int>(_subplots.size()); }
    // The y axis' shared power of ten ("×10⁶"), empty while its labels need none.
    [[nodiscard]] QCPItemText* power_label(int index) const;
    // Index of the subplot whose box contains pos (edges included), or -1.
    [[nodiscard]] int subplot_at(QPointF pos) const;

    // A subplot's y title, drawn smaller, on two lines or elided when its subplot is too short for it.
    void set_y_title(int index, const QString& title);
    [[nodiscard]] QString y_title(int index) const { return _y_titles.at(static_cast<std::size_t>(index)); }

    // The drawing layer of a z-order; layers are created on demand in z order.
    QCPLayer* layer_for(double z_order);

    // A text item in data, axes or figure coordinates, clipped to `rect` when asked.
    QCPItemText* add_text(QCPAxisRect* rect, double x, double y, std::string_view text, const TextOptions& options);

    void request_redraw() { replot(rpQueuedReplot); }
    // Draws the plot at `scale` times its size into `image`, RGB32 on white, whose memory is reused when
    // it already has that size and format, as exports draw: fresh memory per figure cost a batch more
    // than filling it.
    void render(QImage& image, double scale);
    // The box the subplots fill, in figure fractions (the customary layout until set).
    void set_subplot_box(const Rect& box);
    // Places the subplots when the canvas was resized since, so that pixel conversions are right
    // before the first drawing. Cheap otherwise: label placement converts many points.
    void ensure_layout() {
        if (_layout_stale) refresh_layout();
    }
    // Places the subplots and ticks the axes for their current ranges.
    void refresh_layout() {
        updateLayout();
        _layout_stale = false;
    }

    std::function<void(QMouseEvent*)> on_mouse_press;
    std::function<void(QMouseEvent*)> on_mouse_release;
    std::function<void(QMouseEvent*)> on_mouse_move;
    std::function<void(QWheelEvent*)> on_wheel;
    std::function<void(QKeyEvent*)> on_key_press;

protected:
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    void place_subplots(QSize size);
    // Tells each axis' ticker how much room its labels have.
    void fit_ticks(double subplot_height, double subplot_width);
    QCPItemText* add_power_label(QCPAxisRect* rect);
    // An export's solid curves, most of its drawing time, stroked on every core before the drawing
    // that lays them on in their order.
    void stroke_curves_ahead(QCPPainter& painter);
    void fit_y_title(std::size_t index);

    std::vector<QCPAxisRect*> _subplots;
    std::vector<QCPItemText*> _power_labels;  // by subplot; owned by the plot
    std::vector<QString> _y_titles;           // by subplot, as given
    double _subplot_height = 0.0;
    std::map<double, QCPLayer*> _layers;
    bool _layout_stale = true;  // the subplots' boxes are not placed for the canvas' size yet
    Rect _box;
};

// A widget placed at a figure-fraction rectangle, with an optional label to its left.
struct PlacedControl {
    QPointer<QWidget> widget;
    QPointer<QLabel> label;
    Rect rect;
};

class FigureWindow : public QWidget {
    Q_OBJECT
public:
    FigureWindow(QSize size, int nrows, bool share_x);

    [[nodiscard]] Canvas* canvas() const { return _canvas; }
    // The window and its canvas take the size at once, shown or not.
    void set_size(QSize size);
    void place(QWidget* widget, QLabel* label, const Rect& rect);
    // The visible text boxes and buttons, for drawing them into exported images.
    [[nodiscard]] std::vector<QWidget*> visible_controls() const;

    std::function<void()> on_close;
    std::function<void(QKeyEvent*)> on_key_press;

protected:
    void closeEvent(QCloseEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    void place_controls();

    Canvas* _canvas;
    std::vector<PlacedControl> _controls;
};

}  // namespace elutra::figure::detail
