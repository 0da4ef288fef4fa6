#include "figure/segment_graph.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <utility>
#include <vector>

namespace elutra::figure::detail {
namespace {

using DataIterator = QCPGraphDataContainer::const_iterator;

bool finite(const QPointF& point) { return std::isfinite(point.x()) && std::isfinite(point.y()); }

// The samples of one pixel column that decide which of its pixels a line through them all touches.
class ColumnExtremes {
public:
    // Opens a column that holds the keys below end_key.
    void start(DataIterator sample, double end_key) {
        _first = _lowest = _highest = _last = sample;
        _end_key = end_key;
        _open = true;
    }

    [[nodiscard]] bool holds(double key) const { return _open && key < _end_key; }

    void add(DataIterator sample) {
        if (sample->value < _lowest->value) _lowest = sample;
        if (sample->value > _highest->value) _highest = sample;
        _last = sample;
    }

    // Appends the column's samples in their original order, each once, and closes the column.
    void flush_into(QVector<QCPGraphData>& out) {
        if (!_open) return;
        std::array<DataIterator, 4> samples{_first, _lowest, _highest, _last};
        std::sort(samples.begin(), samples.end());
        for (std::size_t i = 0; i < samples.size(); ++i) {
            if (i == 0 || samples[i] != samples[i - 1]) out.append(*samples[i]);
        }
        _open = false;
    }

private:
    DataIterator _first, _lowest, _highest, _last;
    double _end_key = 0.0;
    bool _open = false;
};

// An opaque solid line as separate segments with square caps (see the header); a pen of exactly
// one pixel is drawn as a hairline, as the polyline path does.
void stroke_segments(QPainter& painter, QPen pen, const QVector<QPointF>& lines) {
    if (qFuzzyCompare(pen.widthF(), 1.0)) pen.setWidth(0);
    pen.setCapStyle(Qt::SquareCap);
    painter.setPen(pen);
    // Points that are not finite leave a gap, like in the polyline path.
    QVector<QLineF> segments;
    segments.reserve(lines.size());
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (finite(lines[i - 1]) && finite(lines[i])) segments.append(QLineF(lines[i - 1], lines[i]));
    }
    painter.drawLines(segments);
}

DrawingSetup setup_of(const QRect& area, qreal pixel_ratio, QCPPainter::PainterModes modes, bool antialiased,
                      const QPointF& shift) {
    // The painter's own shift (half a pixel for antialiased lines), less the box's place; the clip is the box.
    return {(QSizeF(area.size()) * pixel_ratio).toSize(),
            pixel_ratio,
            modes,
            antialiased,
            QTransform::fromTranslate(shift.x() - area.left(), shift.y() - area.top()),
            QRectF(area).translated(-shift)};
}

// Sizes `drawing` for the setup and clears it, for a painter readied by set_up.
void clear_drawing(QImage& drawing, const DrawingSetup& setup) {
    if (drawing.size() != setup.size) drawing = QImage(setup.size, QImage::Format_ARGB32_Premultiplied);
    drawing.setDevicePixelRatio(setup.pixel_ratio);
    drawing.fill(Qt::transparent);
}

void set_up(QCPPainter& painter, const DrawingSetup& setup) {
    painter.setModes(setup.modes);
    painter.setAntialiasing(setup.antialiased);
    painter.setTransform(setup.transform);
    painter.setClipRect(setup.clip);
}

// The drawings of curves an export has laid on, for the next export's curves to draw into: fresh
// memory for every curve cost more than drawing into it. Exports run on the GUI thread.
class SpareDrawings {
public:
    // One of `size` when there is one; else null.
    QImage take(QSize size) {
        const auto found = std::find_if(_spare.begin(), _spare.end(),
                                        [size](const QImage& image) { return image.size() == size; });
        if (found == _spare.end()) return {};
        QImage image = std::move(*found);
        _spare.erase(found);
        return image;
    }

    void give(QImage image) {
        constexpr std::size_t most = 96;  // the curves of about two figures
        if (image.isNull()) return;
        if (_spare.size() == most) _spare.erase(_spare.begin());
        _spare.push_back(std::move(image));
    }

private:
    std::vector<QImage> _spare;
};

thread_local SpareDrawings spare_drawings;

QPen opaque(QPen pen) {
    QColor color = pen.color();
    color.setAlpha(255);
    pen.setColor(color);
    return pen;
}

}  // namespace

QImage draw_stroke(LineStroke stroke) {
    QImage drawing = std::move(stroke.drawing);
    clear_drawing(drawing, stroke.setup);
    {
        QCPPainter painter(&drawing);
        set_up(painter, stroke.setup);
        painter.setBrush(Qt::NoBrush);
        stroke_segments(painter, stroke.pen, stroke.lines);
    }
    return drawing;
}

void SegmentGraph::getOptimizedLineData(QVector<QCPGraphData>* line_data, const DataIterator& begin,
                                        const DataIterator& end) const {
    const QCPAxis* key_axis = keyAxis();
    if (line_data == nullptr || key_axis == nullptr || begin == end) return;
    // Thinning only pays with at least two samples per pixel column, as in QCustomPlot.
    const double pixel_span = std::abs(key_axis->coordToPixel(begin->key) - key_axis->coordToPixel((end - 1)->key));
    if (!adaptiveSampling() || static_cast<double>(end - begin) < 2.0 * pixel_span + 2.0) {
        QCPGraph::getOptimizedLineData(line_data, begin, end);
        return;
    }
    ColumnExtremes column;
    for (DataIterator sample = begin; sample != end; ++sample) {
        if (!std::isfinite(sample->value)) {  // a gap in the line stays a gap
            column.flush_into(*line_data);
            line_data->append(*sample);
            continue;
        }
        if (column.holds(sample->key)) {
            column.add(sample);
            continue;
        }
        column.flush_into(*line_data);
        // Keys ascend; a column ends at the key of whichever pixel edge is later (the axis may be
        // reversed). Mapping only the columns' edges keeps the per-sample work to one comparison.
        const double pixel = std::floor(key_axis->coordToPixel(sample->key));
        column.start(sample, std::max(key_axis->pixelToCoord(pixel), key_axis->pixelToCoord(pixel + 1.0)));
    }
    column.flush_into(*line_data);
}

double SegmentGraph::selectTest(const QPointF& /*pos*/, bool /*only_selectable*/, QVariant* /*details*/) const {
    return -1.0;
}

SegmentGraph::DrawState SegmentGraph::state_for(const QCPPainter& painter) const {
    const QPaintDevice* device = painter.device();
    // The layer clips its children one pixel higher than their box.
    return {keyAxis()->range(),
            valueAxis()->range(),
            keyAxis()->rangeReversed(),
            valueAxis()->rangeReversed(),
            clipRect().translated(0, -1),
            pen(),
            brush(),
            lineStyle(),
            adaptiveSampling(),
            antialiasedFill(),
            channelFillGraph(),
            painter.modes(),
            painter.antialiasing(),
            QPointF(painter.transform().dx(), painter.transform().dy()),
            device != nullptr ? device->devicePixelRatioF() : 1.0};
}

void SegmentGraph::draw_into(QImage& drawing, const DrawState& state) {
    const DrawingSetup setup = setup_of(state.area, state.pixel_ratio, state.modes, state.antialiased, state.shift);
    clear_drawing(drawing, setup);
    QCPPainter cache(&drawing);
    set_up(cache, setup);
    _opaque_pen = translucent_line_only();
    QCPGraph::draw(&cache);
    _opaque_pen = false;
}

SegmentGraph::DrawState SegmentGraph::layer_state_for(QCPPainter& painter) const {
    painter.save();
    applyDefaultAntialiasingHint(&painter);
    const DrawState state = state_for(painter);
    painter.restore();
    return state;
}

bool SegmentGraph::solid_line_alone() const {
    return lineStyle() == lsLine && pen().style() == Qt::SolidLine && brush().style() == Qt::NoBrush &&
           scatterStyle().isNone() && selection().isEmpty();
}

std::optional<LineStroke> SegmentGraph::export_stroke(QCPPainter& painter) {
    if (!realVisibility() || !solid_line_alone() || painter.transform().type() > QTransform::TxTranslate ||
        painter.modes().testFlag(QCPPainter::pmVectorized) || keyAxis() == nullptr || valueAxis() == nullptr ||
        keyAxis()->range().size() <= 0 || data()->isEmpty()) {
        return std::nullopt;
    }
    const DrawState state = layer_state_for(painter);
    _export_drawn_for = state;
    LineStroke stroke{setup_of(state.area, state.pixel_ratio, state.modes, state.antialiased, state.shift),
                      translucent_line_only() ? opaque(pen()) : pen(),
                      {},
                      {}};
    stroke.drawing = spare_drawings.take(stroke.setup.size);
    // The lines QCPGraph::draw strokes for data with nothing selected.
    getLines(&stroke.lines, QCPDataRange(0, dataCount()).adjusted(-1, 1));
    return stroke;
}

bool SegmentGraph::translucent_line_only() const {
    return pen().style() == Qt::SolidLine && pen().color().alpha() != 255 && brush().style() == Qt::NoBrush &&
           scatterStyle().isNone();
}

void SegmentGraph::draw(QCPPainter* painter) {
    if (painter->transform().type() > QTransform::TxTranslate || painter->modes().testFlag(QCPPainter::pmVectorized) ||
        keyAxis() == nullptr || valueAxis() == nullptr) {
        QCPGraph::draw(painter);
        return;
    }
    const DrawState state = state_for(*painter);
    QImage* drawing = &_drawing;
    if (painter->modes().testFlag(QCPPainter::pmNoCaching)) {
        thread_local QImage export_drawing;
        if (_export_drawn_for == state && !_export_drawing.isNull()) {
            // Drawn ahead, on another thread; the memory goes back for the next export's curves.
            spare_drawings.give(std::exchange(export_drawing, std::move(_export_drawing)));
        } else {
            draw_into(export_drawing, state);
        }
        _export_drawn_for.reset();
        _export_drawing = QImage();
        drawing = &export_drawing;
    } else if (!_drawn_for || !(*_drawn_for == state) || _drawing.isNull()) {
        draw_into(_drawing, state);
        _drawn_for = state;
    }
    // The drawing holds whole pixels: it goes where the box is, without the painter's shift.
    painter->save();
    painter->resetTransform();
    if (translucent_line_only()) painter->setOpacity(painter->opacity() * pen().color().alphaF());
    painter->drawImage(state.area.topLeft(), *drawing);
    painter->restore();
}

void SegmentGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const {
    const QPen pen = _opaque_pen ? opaque(painter->pen()) : painter->pen();
    if (pen.style() != Qt::SolidLine || pen.color().alpha() != 255 ||
        painter->modes().testFlag(QCPPainter::pmVectorized)) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    applyDefaultAntialiasingHint(painter);
    stroke_segments(*painter, pen, lines);
}

}  // namespace elutra::figure::detail
