#include "figure/segment_graph.hpp"

#include <cmath>

namespace elutra::figure::detail {
namespace {

bool finite(const QPointF& point) { return std::isfinite(point.x()) && std::isfinite(point.y()); }

}  // namespace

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
