/*
 * Each drawing call creates QCustomPlot graphs or items on this subplot's axis rect and passes
 * them to track. track drops destroyed parts, rescales the axes and requests a redraw. The new
 * objects are then wrapped in a handle. Limits follow the data until set_xlim or set_ylim turns
 * autoscaling off, and x limits are applied to every Axes in _x_group at once. Reversed limits are
 * stored as an ordinary range plus QCustomPlot's reversed flag. Queries that depend on pixel
 * geometry ask the canvas to lay out first.
 */
#include "figure/axes.hpp"

#include "figure/canvas.hpp"
#include "figure/segment_graph.hpp"
#include "io/error.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace elutra::figure {
namespace {

// Fraction of the data span added on each side by autoscale, and of the value used to widen
// coinciding limits.
constexpr double autoscale_margin = 0.05;

QCPAxis* x_axis(QCPAxisRect* rect) { return rect->axis(QCPAxis::atBottom); }
QCPAxis* y_axis(QCPAxisRect* rect) { return rect->axis(QCPAxis::atLeft); }

void check_finite(double low, double high) {
    if (!std::isfinite(low) || !std::isfinite(high)) {
        throw ValueError("Axis limits must be finite numbers.");
    }
}

// Equal limits would make the axis singular: widen them by 5% of their value.
std::pair<double, double> nonsingular(double low, double high) {
    if (low != high) {
        return {low, high};
    }
    // Example: (3, 3) becomes (2.85, 3.15); (0, 0) becomes (-0.05, 0.05), because 5% of zero would
    // leave the limits equal.
    const double expand = low == 0.0 ? autoscale_margin : autoscale_margin * std::abs(low);
    return {low - expand, high + expand};
}

void set_axis_range(QCPAxis* axis, double first, double second) {
    // QCPRange keeps lower <= upper, so the direction goes into the reversed flag; (10, 0) becomes
    // range 0..10, reversed.
    axis->setRangeReversed(first > second);
    axis->setRange(std::min(first, second), std::max(first, second));
}

std::pair<double, double> axis_limits(const QCPAxis* axis) {
    const QCPRange range = axis->range();
    // Undoes set_axis_range, so a reversed axis reports (10, 0) just as it was set.
    return axis->rangeReversed() ? std::pair{range.upper, range.lower} : std::pair{range.lower, range.upper};
}

// Widens range (absent = nothing yet) to cover the data of a subplot's curves and fills.
template <typename RangeOf>
void widen(std::optional<QCPRange>& range, const QCPAxisRect* rect, RangeOf range_of) {
    for (const QCPAbstractPlottable* plottable : rect->plottables()) {
        // The range getters clear found when a plottable has no usable data; such plottables add
        // nothing to the union.
        bool found = false;
        const QCPRange data = range_of(*plottable, found);
        if (found) {
            // The first range found starts the union; later ones only extend it.
            range = range ? QCPRange(std::min(range->lower, data.lower), std::max(range->upper, data.upper)) : data;
        }
    }
}

QCPGraph* add_graph(detail::Canvas* canvas, QCPAxisRect* rect, std::span<const double> x, std::span<const double> y,
                    double z_order) {
    detail::check_same_length(x, y);
    // Owned by the plot, which registers every graph made on its axes.
    QCPGraph* graph = new detail::SegmentGraph(x_axis(rect), y_axis(rect));
    // The layer picked from z_order decides the drawing order among curves, fills and items.
    graph->setLayer(canvas->layer_for(z_order));
    graph->setAdaptiveSampling(true);
    graph->setData(QVector<double>(x.begin(), x.end()), QVector<double>(y.begin(), y.end()),
                   std::is_sorted(x.begin(), x.end()));
    // Graphs stay out of QCustomPlot's legend; the label is kept only as the graph's name.
    graph->removeFromLegend();
    return graph;
}

QCPGraph* add_fill(detail::Canvas* canvas, QCPAxisRect* rect, std::span<const double> x, std::span<const double> y,
                   const FillOptions& options) {
    QCPGraph* graph = add_graph(canvas, rect, x, y, options.z_order);
    // A fill has no outline, only its brush.
    graph->setPen(Qt::NoPen);
    graph->setBrush(QBrush(with_alpha(options.color, options.alpha)));
    graph->setName(detail::to_qstring(options.label));
    return graph;
}

// Where the axis painter puts each tick label: beside the axis, centred on its tick.
void add_label_rects(const QCPAxis* axis, std::vector<QRectF>& rects) {
    // A hidden axis, or one with hidden labels, adds no boxes.
    if (!axis->visible() || !axis->tickLabels()) return;
    const QFontMetricsF metrics(axis->tickLabelFont());
    const QRect box = axis->axisRect()->rect();
    // Labels sit beyond the axis offset, the outward tick length and the label padding.
    const double distance = axis->offset() + axis->tickLengthOut() + axis->tickLabelPadding();
    const QVector<double> ticks = axis->tickVector();
    const QVector<QString> labels = axis->tickVectorLabels();
    for (qsizetype i = 0; i < std::min(ticks.size(), labels.size()); ++i) {
        const QSizeF size(metrics.horizontalAdvance(labels[i]), metrics.height());
        const double at = axis->coordToPixel(ticks[i]);
        // Vertical labels are placed left of the box, centred on the tick's pixel y; horizontal
        // labels go below it, centred on pixel x. Example: a 30-pixel-wide label at x pixel 100
        // spans 85 to 115.
        rects.push_back(axis->orientation() == Qt::Vertical
                            ? QRectF(QPointF(box.left() - distance - size.width(), at - size.height() / 2.0), size)
                            : QRectF(QPointF(at - size.width() / 2.0, box.top() + box.height() + distance), size));
    }
}

}  // namespace

Axes::Axes(detail::Canvas* canvas, int index) : _canvas(canvas), _rect(canvas->subplot(index)), _index(index) {}

void Axes::track(std::vector<QPointer<QObject>>& parts) {
    // Dropping dead pointers keeps _drawn from growing across removes.
    std::erase_if(_drawn, [](const QPointer<QObject>& part) { return part == nullptr; });
    _drawn.insert(_drawn.end(), parts.begin(), parts.end());
    // Autoscale runs after every addition, so limits that were never set always cover all current
    // data.
    autoscale();
    _canvas->request_redraw();
}

Line Axes::plot(std::span<const double> x, std::span<const double> y, const LineOptions& options) {
    QCPGraph* graph = add_graph(_canvas, _rect, x, y, options.z_order);
    graph->setPen(detail::make_pen(options.color, options.alpha, options.dash, options.width));
    graph->setName(detail::to_qstring(options.label));
    std::vector<QPointer<QObject>> parts{graph};
    track(parts);
    return Line(std::move(parts));
}

Artist Axes::fill_between(std::span<const double> x, std::span<const double> y, const FillOptions& options) {
    std::vector<QPointer<QObject>> parts{add_fill(_canvas, _rect, x, y, options)};
    track(parts);
    return Artist(std::move(parts));
}

Artist Axes::fill_between(std::span<const double> x, std::span<const double> y1, std::span<const double> y2,
                          const FillOptions& options) {
    // Only y2 is checked here; x against y1 is checked inside add_fill.
    detail::check_same_length(x, y2);
    QCPGraph* upper = add_fill(_canvas, _rect, x, y1, options);
    // The lower graph has no pen and only bounds the channel fill of the upper graph, which
    // carries the colour and label.
    QCPGraph* lower = add_graph(_canvas, _rect, x, y2, options.z_order);
    lower->setPen(Qt::NoPen);
    upper->setChannelFillGraph(lower);
    // Both graphs belong to the handle, so remove and set_visible act on the pair.
    std::vector<QPointer<QObject>> parts{upper, lower};
    track(parts);
    return Artist(std::move(parts));
}

Artist Axes::axvline(double x, const LineOptions& options) {
    auto* line = new QCPItemStraightLine(_canvas);
    line->setLayer(_canvas->layer_for(options.z_order));
    line->setPen(detail::make_pen(options.color, options.alpha, options.dash, options.width));
    // Clipping stops the unbounded straight line from crossing into other subplots.
    line->setClipAxisRect(_rect);
    line->setClipToAxisRect(true);
    for (auto* point : {line->point1, line->point2}) {
        point->setType(QCPItemPosition::ptPlotCoords);
        point->setAxes(x_axis(_rect), y_axis(_rect));
    }
    // Two points at one x make a vertical line across any y range; the two y values only need to
    // differ.
    line->point1->setCoords(x, 0.0);
    line->point2->setCoords(x, 1.0);
    // Straight lines are items, not plottables, so autoscale never takes them into account.
    std::vector<QPointer<QObject>> parts{line};
    track(parts);
    return Artist(std::move(parts));
}

Artist Axes::axhline(double y, const LineOptions& options) {
    // The line is built as a vertical line and then re-pointed, so it gets the same pen, layer,
    // clipping and tracking. Its points then differ in x only.
    Artist result = axvline(0.0, options);
    auto* line = qobject_cast<QCPItemStraightLine*>(result.first());
    line->point1->setCoords(0.0, y);
    line->point2->setCoords(1.0, y);
    return result;
}

Text Axes::text(double x, double y, std::string_view text, const TextOptions& options) {
    std::vector<QPointer<QObject>> parts{_canvas->add_text(_rect, x, y, text, options)};
    track(parts);
    return Text(std::move(parts));
}

void Axes::set_x_range(double left, double right) {
    const auto [low, high] = nonsingular(left, right);
    // Every subplot that shares the x axis gets the same range, which keeps them aligned.
    for (Axes* shared : _x_group) {
        set_axis_range(x_axis(shared->_rect), low, high);
    }
    _canvas->request_redraw();
}

void Axes::set_xlim(double left, double right) {
    check_finite(left, right);
    // Autoscaling is turned off for the whole group, so a later curve in any shared subplot cannot
    // move the limits.
    for (Axes* shared : _x_group) {
        shared->_auto_x = false;
    }
    set_x_range(left, right);
}

void Axes::set_ylim(double bottom, double top) {
    check_finite(bottom, top);
    _auto_y = false;
    const auto [low, high] = nonsingular(bottom, top);
    set_axis_range(y_axis(_rect), low, high);
    _canvas->request_redraw();
}

std::pair<double, double> Axes::xlim() const { return axis_limits(x_axis(_rect)); }
std::pair<double, double> Axes::ylim() const { return axis_limits(y_axis(_rect)); }

void Axes::autoscale() {
    // x covers the data of every subplot sharing the axis; y covers only this subplot's data.
    if (_auto_x) {
        std::optional<QCPRange> range;
        for (const Axes* shared : _x_group) {
            widen(range, shared->_rect, [](const QCPAbstractPlottable& data, bool& found) {
                return data.getKeyRange(found);
            });
        }
        // With no data found, the current limits stay as they are.
        if (range) {
            // Example: data over 0..100 gives x limits of -5..105.
            const double margin = autoscale_margin * range->size();
            set_x_range(range->lower - margin, range->upper + margin);
        }
    }
    if (_auto_y) {
        std::optional<QCPRange> range;
        widen(range, _rect, [](const QCPAbstractPlottable& data, bool& found) { return data.getValueRange(found); });
        if (range) {
            const double margin = autoscale_margin * range->size();
            const auto [bottom, top] = nonsingular(range->lower - margin, range->upper + margin);
            set_axis_range(y_axis(_rect), bottom, top);
        }
    }
}

void Axes::set_xlabel(std::string_view label) {
    x_axis(_rect)->setLabel(detail::to_qstring(label));
    _canvas->request_redraw();
}

void Axes::set_ylabel(std::string_view label) {
    // The y title is kept by the canvas per subplot index, not on the axis itself.
    _canvas->set_y_title(_index, detail::to_qstring(label));
    _canvas->request_redraw();
}

void Axes::set_title(std::string_view title) {
    // An existing title is updated in place. Once clear removes it, the QPointer reads null and
    // the next call creates a new one.
    if (auto* item = qobject_cast<QCPItemText*>(_title.data())) {
        item->setText(detail::to_qstring(title));
        _canvas->request_redraw();
        return;
    }
    // The title is centred on the top edge in axes fractions and anchored at its bottom, so it
    // sits above the box.
    TextOptions options{.coords = Coords::axes, .ha = HAlign::center, .va = VAlign::bottom, .font_size = 12.0};
    auto* item = _canvas->add_text(_rect, 0.5, 1.0, title, options);
    // Lift the title a little above the box.
    item->setPadding(QMargins(0, 0, 0, static_cast<int>(std::lround(points_to_pixels(6.0)))));
    _title = item;
}

std::string Axes::xlabel() const { return x_axis(_rect)->label().toStdString(); }
std::string Axes::ylabel() const { return _canvas->y_title(_index).toStdString(); }

std::string Axes::title() const {
    const auto* item = qobject_cast<QCPItemText*>(_title.data());
    return item != nullptr ? item->text().toStdString() : std::string();
}

void Axes::set_spines(const QColor& color, double width) {
    const QPen pen(color, points_to_pixels(width));
    // Every axis of the rect gets the pen, and those pens draw the four borders.
    for (QCPAxis* axis : _rect->axes()) {
        axis->setBasePen(pen);
    }
    _canvas->request_redraw();
}

QColor Axes::spine_color() const { return x_axis(_rect)->basePen().color(); }

// Read back from the bottom axis' pen and converted back to points.
double Axes::spine_width() const { return x_axis(_rect)->basePen().widthF() / points_to_pixels(1.0); }

void Axes::clear() {
    // A temporary Artist takes the drawn list and removes every part. _drawn is cleared afterwards
    // because a moved-from vector has unspecified contents.
    Artist(std::move(_drawn)).remove();
    _drawn.clear();
    Artist({_title}).remove();
    set_xlabel("");
    set_ylabel("");
    _auto_y = true;
    set_axis_range(y_axis(_rect), 0.0, 1.0);
    // x limits are reset only when no other subplot shares them, since changing them would change
    // the others too.
    if (_x_group.size() == 1) {
        _auto_x = true;
        set_x_range(0.0, 1.0);
    }
    _canvas->request_redraw();
}

std::vector<QRectF> Axes::tick_label_rects() const {
    // The layout is refreshed first, so the tick vectors and pixel positions match the current
    // size.
    _canvas->refresh_layout();
    std::vector<QRectF> rects;
    add_label_rects(y_axis(_rect), rects);
    add_label_rects(x_axis(_rect), rects);
    // The shared power label counts only when it has text.
    if (const QCPItemText* power = _canvas->power_label(_index); !power->text().isEmpty()) {
        rects.push_back(QRectF(power->topLeft->pixelPosition(), power->bottomRight->pixelPosition()).normalized());
    }
    return rects;
}

QPointF Axes::to_pixel(double x, double y) const {
    // The layout comes first, so conversions use the geometry that is drawn and not an outdated
    // one.
    _canvas->ensure_layout();
    return {x_axis(_rect)->coordToPixel(x), y_axis(_rect)->coordToPixel(y)};
}

std::pair<double, double> Axes::to_data(QPointF pixel) const {
    _canvas->ensure_layout();
    return {x_axis(_rect)->pixelToCoord(pixel.x()), y_axis(_rect)->pixelToCoord(pixel.y())};
}

}  // namespace elutra::figure
