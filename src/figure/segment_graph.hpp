#pragma once
// Private to the figure layer: a graph that thins dense data without changing its look, draws
// solid, opaque lines as separate segments, and keeps its drawing while nothing about it changes.

#include <qcustomplot.h>

#include <QImage>

#include <optional>
#include <utility>

namespace elutra::figure::detail {

// How a curve's own drawing is made: its size, and the painter's settings within it.
struct DrawingSetup {
    QSize size;  // device pixels
    qreal pixel_ratio = 1.0;
    QCPPainter::PainterModes modes;
    bool antialiased = false;
    QTransform transform;  // the painter's own shift, less the box's place
    QRectF clip;
};

// A solid line alone as an export strokes it, in plain values: any thread can draw it.
struct LineStroke {
    DrawingSetup setup;
    QPen pen;  // opaque: a translucent line's drawing is laid on with its alpha
    QVector<QPointF> lines;
    QImage drawing;  // the memory of an earlier curve's drawing to draw into, or null
};

// The stroke's drawing, on transparent ground: the pixels the graph's own export draws.
[[nodiscard]] QImage draw_stroke(LineStroke stroke);

// Dense data (several samples per pixel column) is thinned to the first, lowest, highest and last
// sample of each column, in their original order, which draws the same pixels as the whole data.
// QCustomPlot's own thinning puts each column's lowest value before its highest; on the falling
// side of a narrow peak that zig-zags back up, and every narrow peak showed a second spike.
//
// QPainter strokes a wide polyline as one self-intersecting outline, whose fill costs grow with
// points times pixel rows: a noisy trace of a few thousand points took about 0.3 s to draw into a
// 300-dpi image. Separate segments with square caps look the same for an opaque pen (the caps
// close the joins) and draw over ten times faster; round caps looked alike but cost a curve per
// segment, the largest share of a nine-trace redraw. The widget does something similar on screen,
// but not for exported images. Dashed pens keep the polyline: a dash pattern would restart on every
// segment. A translucent solid line on its own is drawn opaque, segment by segment, into the kept
// drawing below, which is then laid on with the pen's alpha, so overlapping ends cannot blend twice;
// stroked as one outline, the faint raw trace of a batch sample was half of its time.
//
// A click adds a shaded peak but leaves the long curves as they were; redrawing nine traces of
// 30,000 samples each time took most of a click's time. So the graph keeps its last drawing as a
// pixmap and draws that again until its axes' ranges, its box, pen, brush, data or the painter's
// settings change. Exports draw afresh, into one drawing all curves share, and leave the kept
// drawing for the screen; a batch run exports every curve once, and a fresh drawing per curve cost
// more in new memory than in drawing. Vector output draws straight.
class SegmentGraph : public QCPGraph {
public:
    SegmentGraph(QCPAxis* key_axis, QCPAxis* value_axis) : QCPGraph(key_axis, value_axis) {}

    // Forgets the kept drawing; to be called when the data were replaced.
    void invalidate() { _drawn_for.reset(); }

    // Exports only: this graph's stroke for `painter`, set up as the layers will draw it, when it
    // is a solid line alone; absent for every other graph, which the export draws as it goes.
    // Stroking was most of an export's time, and strokes can be drawn on every core at once.
    [[nodiscard]] std::optional<LineStroke> export_stroke(QCPPainter& painter);
    // The drawing of the last export_stroke, laid on by the export's draw instead of drawing afresh.
    void use_export_drawing(QImage drawing) { _export_drawing = std::move(drawing); }

    // Figures select nothing, and QCustomPlot hit-tests every curve under the cursor on each press and
    // wheel turn, a pass over all its data: curves are never hit.
    double selectTest(const QPointF& pos, bool only_selectable, QVariant* details = nullptr) const override;

protected:
    void draw(QCPPainter* painter) override;
    void getOptimizedLineData(QVector<QCPGraphData>* line_data, const QCPGraphDataContainer::const_iterator& begin,
                              const QCPGraphDataContainer::const_iterator& end) const override;
    void drawLinePlot(QCPPainter* painter, const QVector<QPointF>& lines) const override;

private:
    // Everything a drawing depends on besides the data.
    struct DrawState {
        QCPRange keys;
        QCPRange values;
        bool keys_reversed = false;
        bool values_reversed = false;
        QRect area;
        QPen pen;
        QBrush brush;
        LineStyle line_style = lsLine;
        bool thinned = true;
        bool antialiased_fill = true;
        const QCPGraph* fill_partner = nullptr;
        QCPPainter::PainterModes modes;
        bool antialiased = false;
        QPointF shift;
        qreal pixel_ratio = 1.0;
        bool operator==(const DrawState&) const = default;
    };
    [[nodiscard]] DrawState state_for(const QCPPainter& painter) const;
    // The state of this graph's drawing by a layer with `painter`, which applies its antialiasing.
    [[nodiscard]] DrawState layer_state_for(QCPPainter& painter) const;
    [[nodiscard]] bool solid_line_alone() const;
    // Draws the curve alone into `drawing`, sized to the box, for laying on where the box is.
    void draw_into(QImage& drawing, const DrawState& state);
    // A translucent solid line alone: kept opaque in the drawing, which is laid on with the pen's alpha.
    [[nodiscard]] bool translucent_line_only() const;

    QImage _drawing;
    std::optional<DrawState> _drawn_for;
    QImage _export_drawing;                       // from use_export_drawing, until the export lays it on
    std::optional<DrawState> _export_drawn_for;  // the state of the last export_stroke
    bool _opaque_pen = false;  // while a translucent line is drawn into the kept drawing
};

}  // namespace elutra::figure::detail
