#include "figure/segment_graph.hpp"

#include <algorithm>
#include <array>
#include <cmath>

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

}  // namespace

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
    const QSize size = (QSizeF(state.area.size()) * state.pixel_ratio).toSize();
    if (drawing.size() != size) drawing = QImage(size, QImage::Format_ARGB32_Premultiplied);
    drawing.setDevicePixelRatio(state.pixel_ratio);
    drawing.fill(Qt::transparent);
    QCPPainter cache(&drawing);
    _opaque_pen = translucent_line_only();
    cache.setModes(state.modes);
    cache.setAntialiasing(state.antialiased);
    // The painter's own shift (half a pixel for antialiased lines), less the box's place.
    cache.setTransform(QTransform::fromTranslate(state.shift.x() - state.area.left(), state.shift.y() - state.area.top()));
    cache.setClipRect(QRectF(state.area).translated(-state.shift));
    QCPGraph::draw(&cache);
    _opaque_pen = false;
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
        drawing = &export_drawing;
        draw_into(*drawing, state);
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
    QPen pen = painter->pen();
    if (_opaque_pen) {
        QColor opaque = pen.color();
        opaque.setAlpha(255);
        pen.setColor(opaque);
    }
    if (pen.style() != Qt::SolidLine || pen.color().alpha() != 255 ||
        painter->modes().testFlag(QCPPainter::pmVectorized)) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    applyDefaultAntialiasingHint(painter);
    // As the polyline path does: a pen of exactly one pixel is drawn as a hairline.
    if (qFuzzyCompare(pen.widthF(), 1.0)) pen.setWidth(0);
    pen.setCapStyle(Qt::SquareCap);
    painter->setPen(pen);
    // Points that are not finite leave a gap, like in the polyline path.
    QVector<QLineF> segments;
    segments.reserve(lines.size());
    for (qsizetype i = 1; i < lines.size(); ++i) {
        if (finite(lines[i - 1]) && finite(lines[i])) segments.append(QLineF(lines[i - 1], lines[i]));
    }
    painter->drawLines(segments);
}

}  // namespace elutra::figure::detail
