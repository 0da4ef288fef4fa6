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

void SegmentGraph::drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const {
    QPen pen = painter->pen();
    if (pen.style() != Qt::SolidLine || pen.color().alpha() != 255 ||
        painter->modes().testFlag(QCPPainter::pmVectorized)) {
        QCPGraph::drawLinePlot(painter, lines);
        return;
    }
    applyDefaultAntialiasingHint(painter);
    // As the polyline path does: a pen of exactly one pixel is drawn as a hairline.
    if (qFuzzyCompare(pen.widthF(), 1.0)) pen.setWidth(0);
    pen.setCapStyle(Qt::RoundCap);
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
