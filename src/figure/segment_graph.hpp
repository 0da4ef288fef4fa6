#pragma once
// Private to the figure layer: a graph that thins dense data without changing its look and draws
// solid, opaque lines as separate segments.

#include <qcustomplot.h>

namespace elutra::figure::detail {

// Dense data (several samples per pixel column) is thinned to the first, lowest, highest and last
// sample of each column, in their original order, which draws the same pixels as the whole data.
// QCustomPlot's own thinning puts each column's lowest value before its highest; on the falling
// side of a narrow peak that zig-zags back up, and every narrow peak showed a second spike.
//
// QPainter strokes a wide polyline as one self-intersecting outline, whose fill costs grow with
// points times pixel rows: a noisy trace of a few thousand points took about 0.3 s to draw into a
// 300-dpi image. Separate segments with round caps look the same for an opaque pen (the caps
// stand in for round joins) and draw over ten times faster. The widget does something similar on
// screen, but not for exported images. Translucent or dashed pens keep the polyline: a dash
// pattern would restart on every segment, and whether overlapping ends blend twice is up to the
// paint engine.
class SegmentGraph : public QCPGraph {
public:
    SegmentGraph(QCPAxis* key_axis, QCPAxis* value_axis) : QCPGraph(key_axis, value_axis) {}

protected:
    void getOptimizedLineData(QVector<QCPGraphData>* line_data, const QCPGraphDataContainer::const_iterator& begin,
                              const QCPGraphDataContainer::const_iterator& end) const override;
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;
};

}  // namespace elutra::figure::detail
