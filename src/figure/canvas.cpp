/*
 * Builds a figure's plot area as a vertical stack of QCustomPlot axis rects, and the window that
 * holds it with its placed text boxes and buttons. The constructor gives each row styled axes, an
 * AxisTicker of its own and a power-of-ten label. place_subplots turns the figure-fraction box
 * into layout margins and row spacing, and fit_ticks then passes the pixel room to every ticker
 * and refits the y titles; both run again on each resize or box change. Text items go on layers
 * created on demand in z order. render draws into an image after stroking segment graphs on worker
 * threads. FigureWindow re-places its controls from figure fractions whenever its size changes.
 */
#include "figure/canvas.hpp"
#include "figure/axis_ticker.hpp"
#include "figure/label_fit.hpp"
#include "figure/segment_graph.hpp"

#include "io/error.hpp"
#include "io/ordered_pool.hpp"

#include <QAbstractButton>
#include <QApplication>
#include <QLabel>

#include <algorithm>
#include <cmath>
#include <iostream>
#include <optional>
#include <string>

namespace elutra::figure::detail {
namespace {

// Subplot box in figure fractions, and the gap between stacked subplots as a
// fraction of one subplot's height: the customary layout of stacked plots.
constexpr double box_left = 0.125;
constexpr double box_right = 0.9;
constexpr double box_bottom = 0.11;
constexpr double box_top = 0.88;
constexpr double gap_ratio = 0.2;
constexpr double power_label_points = 8.0;
constexpr double tick_label_points = 10.0;
// fit_ticks never shrinks y tick labels below this many pixels; its upper bound is the 10-point
// size converted to pixels.
constexpr int smallest_y_label_pixels = 9;
constexpr double axis_title_points = 10.0;
constexpr int smallest_axis_title_pixels = 9;

// The cast holds only because style_axis installs an AxisTicker on every axis; an axis given
// another ticker would break it.
AxisTicker& ticker_of(QCPAxis* axis) { return static_cast<AxisTicker&>(*axis->ticker()); }

// Rounded to whole pixels and kept at 1 or more, since QFont ignores a pixel size below 1.
QFont font_of_size(double points, bool bold = false) {
    QFont font;
    font.setPixelSize(std::max(1, static_cast<int>(std::lround(points_to_pixels(points)))));
    font.setBold(bold);
    return font;
}

// Ticks point outward only, with no sub ticks or grid; an undecorated axis (top, right) keeps its
// base line only. Each axis gets its own ticker instance, because the ticker holds per-axis room
// and power-label state.
void style_axis(QCPAxis* axis, bool decorated) {
    const QPen pen(Qt::black, points_to_pixels(0.8));
    axis->setVisible(true);
    axis->setBasePen(pen);
    axis->setTickPen(pen);
    axis->setTickLengthIn(0);
    axis->setTickLengthOut(static_cast<int>(std::lround(points_to_pixels(3.5))));
    axis->setSubTicks(false);
    axis->setTicks(decorated);
    axis->setTickLabels(decorated);
    axis->setTickLabelFont(font_of_size(tick_label_points));
    axis->setLabelFont(font_of_size(axis_title_points));
    axis->grid()->setVisible(false);
    axis->setTicker(QSharedPointer<detail::AxisTicker>::create());
}

// Qt has no baseline alignment here, so baseline falls back to bottom; the last return is reached
// only for a value outside the enum.
Qt::Alignment alignment_of(HAlign ha, VAlign va) {
    Qt::Alignment result = ha == HAlign::left ? Qt::AlignLeft : ha == HAlign::right ? Qt::AlignRight : Qt::AlignHCenter;
    switch (va) {
    case VAlign::top: return result | Qt::AlignTop;
    case VAlign::center: return result | Qt::AlignVCenter;
    case VAlign::bottom:
    case VAlign::baseline: return result | Qt::AlignBottom;
    }
    return result;
}

// An empty std::function is skipped, since calling it would throw std::bad_function_call into Qt's
// event loop.
template <typename Event>
void notify(const std::function<void(Event*)>& callback, Event* event) {
    if (callback) {
        callback(event);
    }
}

}  // namespace

// Each error kind is reported on its own line, and Cancelled reports its reason rather than a
// description.
void guarded_call(const std::function<void()>& callback) {
    try {
        callback();
    } catch (const std::exception& error) {
        std::cerr << "Error in a figure event handler: " << describe_error(error) << '\n';
    } catch (const Cancelled& cancelled) {
        std::cerr << "A figure event handler was cancelled: " << cancelled.reason() << '\n';
    } catch (...) {
        std::cerr << "Unknown error in a figure event handler.\n";
    }
}

// The size is passed explicitly, so the view need not end in a null character.
QString to_qstring(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

void check_same_length(std::span<const double> x, std::span<const double> y) {
    if (x.size() != y.size()) {
        throw ValueError("x and y must have the same length (" + std::to_string(x.size()) + " and " +
                         std::to_string(y.size()) + ").");
    }
}

// A flat cap makes dashes and line ends stop exactly at their points instead of reaching half a
// pen width beyond them.
QPen make_pen(const QColor& color, double alpha, Dash dash, double width_points) {
    QPen pen(with_alpha(color, alpha), points_to_pixels(width_points));
    switch (dash) {
    case Dash::solid: pen.setStyle(Qt::SolidLine); break;
    case Dash::dashed: pen.setStyle(Qt::DashLine); break;
    case Dash::dotted: pen.setStyle(Qt::DotLine); break;
    case Dash::dash_dot: pen.setStyle(Qt::DashDotLine); break;
    }
    pen.setCapStyle(Qt::FlatCap);
    return pen;
}

// The initial box is the customary one, 0.775 wide and 0.77 high.
Canvas::Canvas(QWidget* parent, QSize size, int nrows, bool share_x)
    : QCustomPlot(parent), _box{box_left, box_bottom, box_right - box_left, box_top - box_bottom} {
    setFocusPolicy(Qt::StrongFocus);
    setBackground(Qt::white);
    // Solid curves as one polyline each: about ten times faster for long traces.
    setPlottingHint(QCP::phFastPolylines, true);
    // Clearing removes QCustomPlot's default axis rect; with automatic margins off, place_subplots
    // alone decides where the rects go.
    plotLayout()->clear();
    plotLayout()->setAutoMargins(QCP::msNone);
    for (int row = 0; row < nrows; ++row) {
        auto* rect = new QCPAxisRect(this, true);
        rect->setAutoMargins(QCP::msNone);
        rect->setMargins(QMargins());
        rect->setMinimumSize(1, 1);
        // With a shared x axis, only the bottom row shows x tick labels: with three rows, rows 0
        // and 1 show none.
        const bool labelled_x = !share_x || row == nrows - 1;
        style_axis(rect->axis(QCPAxis::atBottom), true);
        rect->axis(QCPAxis::atBottom)->setTickLabels(labelled_x);
        style_axis(rect->axis(QCPAxis::atLeft), true);
        style_axis(rect->axis(QCPAxis::atTop), false);
        style_axis(rect->axis(QCPAxis::atRight), false);
        // In the layout first: an item's positions take the plot's first axis rect when created.
        plotLayout()->addElement(row, 0, rect);
        _power_labels.push_back(add_power_label(rect));
        // The y ticker writes the shared power of ten ("×10⁶") into this label, or empties it.
        ticker_of(rect->axis(QCPAxis::atLeft)).set_power_label(_power_labels.back());
        _subplots.push_back(rect);
        _y_titles.emplace_back();
    }
    // Every ordered pair of subplots is connected, so panning any one x axis moves all the others:
    // three subplots make six connections.
    if (share_x) {
        for (auto* from : _subplots) {
            for (auto* to : _subplots) {
                if (from != to) {
                    connect(from->axis(QCPAxis::atBottom), qOverload<const QCPRange&>(&QCPAxis::rangeChanged),
                            to->axis(QCPAxis::atBottom), qOverload<const QCPRange&>(&QCPAxis::setRange));
                }
            }
        }
    }
    // A finite starting range gives the tickers something to tick before any data is added.
    for (auto* rect : _subplots) {
        rect->axis(QCPAxis::atBottom)->setRange(0, 1);
        rect->axis(QCPAxis::atLeft)->setRange(0, 1);
    }
    set_size(size);
}

// The viewport is set by hand because a hidden widget gets no resize event, and QCustomPlot draws
// only inside its viewport.
void Canvas::set_size(QSize size) {
    resize(size);
    place_subplots(size);
    setViewport(QRect(QPoint(0, 0), size));
}

void Canvas::set_subplot_box(const Rect& box) {
    _box = box;
    place_subplots(size());
    request_redraw();
}

// Worked example: 480 px high, two rows, box height 0.77 gives 369.6 / (2 + 0.2) = 168 px per
// subplot and round(33.6) = 34 px between them. The top margin is round(0.12 · 480) = 58 px. The
// rects move only at the next updateLayout, hence the stale flag.
void Canvas::place_subplots(QSize size) {
    _layout_stale = true;
    const double width = size.width();
    const double height = size.height();
    const auto rows = static_cast<double>(_subplots.size());
    const double top = _box.bottom + _box.height;
    const double subplot_height = _box.height * height / (rows + gap_ratio * (rows - 1.0));
    _subplot_height = subplot_height;
    plotLayout()->setMargins(QMargins(static_cast<int>(std::lround(_box.left * width)),
                                      static_cast<int>(std::lround((1.0 - top) * height)),
                                      static_cast<int>(std::lround((1.0 - _box.left - _box.width) * width)),
                                      static_cast<int>(std::lround(_box.bottom * height))));
    plotLayout()->setRowSpacing(static_cast<int>(std::lround(gap_ratio * subplot_height)));
    fit_ticks(subplot_height, _box.width * width);
}

// Each y ticker is told whether a subplot lies above it, so it can drop a label reaching past the
// top; the x ticker gets the whole box width. The y titles are refitted because _subplot_height
// changed.
void Canvas::fit_ticks(double subplot_height, double subplot_width) {
    // Short stacked subplots take smaller numbers, so that at least two of them fit on each.
    const int y_label_pixels = std::clamp(static_cast<int>(subplot_height / 4.0), smallest_y_label_pixels,
                                          static_cast<int>(std::lround(points_to_pixels(tick_label_points))));
    for (std::size_t row = 0; row < _subplots.size(); ++row) {
        QCPAxis* y = _subplots[row]->axis(QCPAxis::atLeft);
        QCPAxis* x = _subplots[row]->axis(QCPAxis::atBottom);
        QFont font = y->tickLabelFont();
        font.setPixelSize(y_label_pixels);
        y->setTickLabelFont(font);
        ticker_of(y).set_room(subplot_height, Qt::Vertical, font, row > 0);
        ticker_of(x).set_room(subplot_width, Qt::Horizontal, x->tickLabelFont(), false);
        fit_y_title(row);
    }
}

// at() throws std::out_of_range for a bad index before anything is stored, so fit_y_title can
// index without checking.
void Canvas::set_y_title(int index, const QString& title) {
    const auto row = static_cast<std::size_t>(index);
    _y_titles.at(row) = title;
    fit_y_title(row);
}

// The title is fitted into the subplot's height, starting from the 10-point size and going down to
// at least 9 px. Only the axis gets the fitted text; _y_titles keeps the original, so a later
// resize refits from it.
void Canvas::fit_y_title(std::size_t index) {
    QCPAxis* y = _subplots[index]->axis(QCPAxis::atLeft);
    const FittedLabel fitted =
        fit_label(_y_titles[index], static_cast<int>(std::lround(points_to_pixels(axis_title_points))),
                  smallest_axis_title_pixels, _subplot_height);
    QFont font = y->labelFont();
    font.setPixelSize(fitted.pixel_size);
    y->setLabelFont(font);
    y->setLabel(fitted.text);
}

// The shared power of ten of a subplot's y tick labels, written once just above the axis' top end.
QCPItemText* Canvas::add_power_label(QCPAxisRect* rect) {
    auto* label = new QCPItemText(this);
    label->setLayer(QStringLiteral("axes"));
    label->setFont(font_of_size(power_label_points));
    label->setPositionAlignment(Qt::AlignLeft | Qt::AlignBottom);
    label->setClipToAxisRect(false);
    // Ratio (0, 0) is the rect's top-left corner; with left-bottom alignment the text sits just
    // above the y axis' top end. It is left unclipped because it lies outside the rect.
    label->position->setType(QCPItemPosition::ptAxisRectRatio);
    label->position->setAxisRect(rect);
    label->position->setCoords(0.0, 0.0);
    label->setText(QString());
    return label;
}

QCPItemText* Canvas::power_label(int index) const { return _power_labels.at(static_cast<std::size_t>(index)); }

// The first rect that contains the point wins; points in the gaps between subplots or in the
// margins give -1.
int Canvas::subplot_at(QPointF pos) const {
    for (std::size_t i = 0; i < _subplots.size(); ++i) {
        const QRectF box = _subplots[i]->rect();
        if (pos.x() >= box.left() && pos.x() <= box.left() + box.width() && pos.y() >= box.top() &&
            pos.y() <= box.top() + box.height()) {
            return static_cast<int>(i);
        }
    }
    return -1;
}

// Layers are kept in ascending z order, all below the "axes" layer. A new layer is inserted just
// under the first layer of higher z: with layers for z 1 and 3, asking for 2 puts the new layer
// between them.
QCPLayer* Canvas::layer_for(double z_order) {
    if (const auto found = _layers.find(z_order); found != _layers.end()) {
        return found->second;
    }
    const auto above = _layers.upper_bound(z_order);
    QCPLayer* reference = above != _layers.end() ? above->second : layer(QStringLiteral("axes"));
    // Inserted by hand: addLayer() clears every paint buffer of the plot, several megabytes per layer
    // and figure, while the next replot sets the buffers up anyway. The plot deletes its layers.
    auto* created = new QCPLayer(this, QStringLiteral("z ") + QString::number(z_order, 'g', 17));
    mLayers.insert(reference->index(), created);
    // Each layer's index() must match its new place in mLayers before later insertions use index()
    // as a reference.
    updateLayerIndices();
    _layers.emplace(z_order, created);
    return created;
}

// The image is the widget size times scale, rounded: 640×480 at 2.5 becomes 1600×1200.
void Canvas::render(QImage& image, double scale) {
    const QSize pixels(static_cast<int>(std::lround(scale * width())), static_cast<int>(std::lround(scale * height())));
    if (image.size() != pixels || image.format() != QImage::Format_RGB32) {
        image = QImage(pixels, QImage::Format_RGB32);
    }
    image.fill(Qt::white);
    QCPPainter painter;
    // painter.begin fails, for example, on a 0×0 image from a scale of 0; the image is then left
    // white-filled or empty.
    if (!painter.begin(&image)) return;  // an empty image
    const QRect shown = viewport();
    // The whole widget is drawn whatever the on-screen viewport is, and the shown viewport is
    // restored afterwards.
    setViewport(QRect(QPoint(0, 0), size()));
    refresh_layout();  // for the viewport, before the curves are worked out
    // Nothing is drawn from cached layer pixmaps, so every layer is painted directly at the
    // image's resolution.
    painter.setMode(QCPPainter::pmNoCaching);
    if (!qFuzzyCompare(scale, 1.0)) {
        // Enlarged lines keep their proportions; reduced ones stay at least a pixel wide.
        if (scale > 1.0) painter.setMode(QCPPainter::pmNonCosmetic);
        painter.scale(scale, scale);
    }
    // The strokes are worked out after the scale is set, so they use the painter's final
    // transform.
    stroke_curves_ahead(painter);
    draw(&painter);
    setViewport(shown);
}

// Layers are walked bottom to top. Only segment graphs that return a stroke take part; each is
// drawn to an image in parallel and handed back, so that draw() lays it on at the graph's place in
// the layer order.
void Canvas::stroke_curves_ahead(QCPPainter& painter) {
    std::vector<SegmentGraph*> graphs;
    std::vector<LineStroke> strokes;
    for (int index = 0; index < layerCount(); ++index) {
        for (QCPLayerable* child : layer(index)->children()) {
            auto* graph = dynamic_cast<SegmentGraph*>(child);
            std::optional<LineStroke> stroke = graph != nullptr ? graph->export_stroke(painter) : std::nullopt;
            if (!stroke) continue;
            graphs.push_back(graph);
            strokes.push_back(std::move(*stroke));
        }
    }
    // The strokes hold plain values only: the workers touch nothing the GUI thread owns.
    std::vector<QImage> drawings = io::run_in_order<QImage>(strokes.size(), io::core_count(),
                                                            [&strokes](std::size_t i) { return draw_stroke(std::move(strokes[i])); });
    // graphs and strokes are filled together, so the i-th drawing goes back to the i-th graph.
    for (std::size_t i = 0; i < graphs.size(); ++i) graphs[i]->use_export_drawing(std::move(drawings[i]));
}

// Qt's rotation runs clockwise on screen, so the given angle is negated. Axes and figure
// coordinates count y from the bottom while QCustomPlot ratios count from the top: y = 0.9 becomes
// 0.1. Figure coordinates are never clipped.
QCPItemText* Canvas::add_text(QCPAxisRect* rect, double x, double y, std::string_view text,
                              const TextOptions& options) {
    auto* item = new QCPItemText(this);
    item->setLayer(layer_for(options.z_order));
    item->setText(to_qstring(text));
    const QFont font = font_of_size(options.font_size, options.bold);
    item->setFont(font);
    item->setColor(with_alpha(options.color, options.alpha));
    item->setPositionAlignment(alignment_of(options.ha, options.va));
    item->setTextAlignment(alignment_of(options.ha, VAlign::top));
    item->setRotation(-options.rotation);
    if (options.box) {
        // Padding is in multiples of the font's pixel size: 0.3 at 13 px gives 4 px on every side.
        const auto pad = static_cast<int>(std::lround(options.box->pad * font.pixelSize()));
        item->setPadding(QMargins(pad, pad, pad, pad));
        item->setBrush(QBrush(with_alpha(options.box->face, options.box->alpha)));
        item->setPen(QPen(with_alpha(options.box->edge, options.box->alpha), points_to_pixels(1.0)));
    }
    item->setClipAxisRect(rect);
    item->setClipToAxisRect(options.clip && options.coords != Coords::figure);
    switch (options.coords) {
    case Coords::data:
        item->position->setType(QCPItemPosition::ptPlotCoords);
        item->position->setAxes(rect->axis(QCPAxis::atBottom), rect->axis(QCPAxis::atLeft));
        item->position->setCoords(x, y);
        break;
    case Coords::axes:
        item->position->setType(QCPItemPosition::ptAxisRectRatio);
        item->position->setAxisRect(rect);
        item->position->setCoords(x, 1.0 - y);
        break;
    case Coords::figure:
        item->position->setType(QCPItemPosition::ptViewportRatio);
        item->position->setCoords(x, 1.0 - y);
        break;
    }
    request_redraw();
    return item;
}

void Canvas::resizeEvent(QResizeEvent* event) {
    // Placed before the base handler so that the replot it triggers uses the new margins.
    place_subplots(event->size());
    QCustomPlot::resizeEvent(event);
}

void Canvas::mousePressEvent(QMouseEvent* event) {
    // Each handler gives the callback the event first, then lets QCustomPlot handle it as usual.
    notify(on_mouse_press, event);
    QCustomPlot::mousePressEvent(event);
}

void Canvas::mouseReleaseEvent(QMouseEvent* event) {
    notify(on_mouse_release, event);
    QCustomPlot::mouseReleaseEvent(event);
}

void Canvas::mouseMoveEvent(QMouseEvent* event) {
    notify(on_mouse_move, event);
    QCustomPlot::mouseMoveEvent(event);
}

void Canvas::wheelEvent(QWheelEvent* event) {
    notify(on_wheel, event);
    QCustomPlot::wheelEvent(event);
}

// The second press of a double click arrives only as this event; it is a press all the same.
void Canvas::mouseDoubleClickEvent(QMouseEvent* event) {
    notify(on_mouse_press, event);
    QCustomPlot::mouseDoubleClickEvent(event);
}

void Canvas::keyPressEvent(QKeyEvent* event) {
    // A set callback consumes the key, and QCustomPlot's own key handling is skipped.
    if (on_key_press) {
        on_key_press(event);
        return;
    }
    QCustomPlot::keyPressEvent(event);
}

FigureWindow::FigureWindow(QSize size, int nrows, bool share_x)
    : _canvas(new Canvas(this, size, nrows, share_x)) {
    // Closing only hides the window, so the canvas and the widgets behind control handles stay
    // alive.
    setAttribute(Qt::WA_DeleteOnClose, false);
    resize(size);
    _canvas->setGeometry(QRect(QPoint(0, 0), size));
}

void FigureWindow::set_size(QSize size) {
    resize(size);
    _canvas->set_size(size);
    place_controls();
}

void FigureWindow::place(QWidget* widget, QLabel* label, const Rect& rect) {
    // Stored, so that every later resize places the control again from its fractions.
    _controls.push_back({widget, label, rect});
    place_controls();
}

std::vector<QWidget*> FigureWindow::visible_controls() const {
    std::vector<QWidget*> result;
    for (const auto& control : _controls) {
        // The label comes before its widget, and deleted or hidden widgets are skipped; isHidden
        // checks explicit hiding only, so a not-yet-shown window still lists its controls.
        for (QWidget* widget : {static_cast<QWidget*>(control.label.data()), control.widget.data()}) {
            if (widget != nullptr && !widget->isHidden()) {
                result.push_back(widget);
            }
        }
    }
    return result;
}

namespace {

// A button never cuts its own text: it grows to its size hint toward the middle of the window,
// and stays inside the window.
QRect with_room_for_text(QRect box, QSize hint, QSize window) {
    // Example: in a 640 px window, an 80 px box at x = 500 with a 100 px hint lies on the right
    // side, keeps its right edge at 579 and starts at 480. A box on the left side grows
    // rightwards. Height only ever grows.
    if (hint.width() > box.width()) {
        const bool right_side = box.center().x() > window.width() / 2;
        const int right = box.right();
        box.setWidth(hint.width());
        if (right_side) {
            box.moveRight(right);
        }
    }
    box.setHeight(std::max(box.height(), hint.height()));
    box.moveLeft(std::clamp(box.left(), 0, std::max(0, window.width() - box.width())));
    box.moveTop(std::clamp(box.top(), 0, std::max(0, window.height() - box.height())));
    return box;
}

}  // namespace

// Fractions count y from the bottom: left 0.1, bottom 0.05, width 0.2, height 0.05 in 640×480
// gives a 128×24 box at (64, 432). The label, at its hinted width, sits 2 px left of the unwidened
// box, with the same height.
void FigureWindow::place_controls() {
    const double width = this->width();
    const double height = this->height();
    for (const auto& control : _controls) {
        if (control.widget == nullptr) {
            continue;
        }
        const QRect box(static_cast<int>(std::lround(control.rect.left * width)),
                        static_cast<int>(std::lround((1.0 - control.rect.bottom - control.rect.height) * height)),
                        std::max(1, static_cast<int>(std::lround(control.rect.width * width))),
                        std::max(1, static_cast<int>(std::lround(control.rect.height * height))));
        const bool button = qobject_cast<QAbstractButton*>(control.widget.data()) != nullptr;
        control.widget->setGeometry(button ? with_room_for_text(box, control.widget->sizeHint(), size()) : box);
        if (control.label != nullptr) {
            const int label_width = control.label->sizeHint().width();
            control.label->setGeometry(box.left() - label_width - 2, box.top(), label_width, box.height());
        }
    }
}

void FigureWindow::closeEvent(QCloseEvent* event) {
    if (on_close) {
        on_close();
    }
    QWidget::closeEvent(event);
}

void FigureWindow::keyPressEvent(QKeyEvent* event) {
    // Only keys sent to the window itself count: the canvas reports its own, and keys a
    // text box leaves unhandled (Enter, arrows) belong to the text box, not the figure.
    const QWidget* focus = QApplication::focusWidget();
    if (on_key_press && (focus == nullptr || focus == this)) {
        on_key_press(event);
        return;
    }
    QWidget::keyPressEvent(event);
}

void FigureWindow::resizeEvent(QResizeEvent* event) {
    // The canvas always fills the window; its own resize event then re-places the subplots.
    _canvas->setGeometry(rect());
    place_controls();
    QWidget::resizeEvent(event);
}

}  // namespace elutra::figure::detail
