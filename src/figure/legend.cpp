/*
 * Draws a one-row legend as a QCustomPlot item and lets Legend read it back. LegendItem anchors at
 * a viewport-ratio position and computes its frame from the entries' sample and label widths each
 * time it is drawn or measured. It paints a translucent white box with a line sample or filled
 * patch per entry, followed by its label. Legend's accessors find the item through first() and
 * return empty results when there is none.
 */
#include "figure/legend.hpp"

#include "figure/canvas.hpp"
#include "figure/legend_item.hpp"

#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace elutra::figure {
namespace {

constexpr double font_points = 8.0;
constexpr double sample_length = 18.0;  // pixels of each line sample or patch
constexpr double sample_gap = 4.0;      // between a sample and its name
constexpr double entry_gap = 12.0;      // between entries
constexpr double padding = 4.0;
constexpr double face_alpha = 0.85;

// Null when the object is missing or is not a LegendItem.
const detail::LegendItem* legend_item(QObject* object) { return dynamic_cast<const detail::LegendItem*>(object); }

}  // namespace

namespace detail {

LegendItem::LegendItem(QCustomPlot* plot, std::vector<LegendEntry> entries, double x, double y)
    : QCPAbstractItem(plot), _position(createPosition(QStringLiteral("position"))), _entries(std::move(entries)) {
    // The font size is font_points converted to pixels and rounded, so the text has a fixed pixel
    // size.
    _font.setPixelSize(static_cast<int>(std::lround(points_to_pixels(font_points))));
    _position->setType(QCPItemPosition::ptViewportRatio);
    // Viewport ratios count y from the top, while callers give figure fractions from the bottom,
    // so y = 0.95 becomes 0.05.
    _position->setCoords(x, 1.0 - y);
    // Not clipped to a subplot's rectangle, so the legend can sit above or between subplots.
    setClipToAxisRect(false);
}

double LegendItem::entry_width(const LegendEntry& entry) const {
    return sample_length + sample_gap + QFontMetricsF(_font).horizontalAdvance(to_qstring(entry.label));
}

// Two entries with labels 30 and 40 pixels wide give a width of 8 + 52 + 12 + 62 = 134. The box is
// centred on the anchor's x with its top at the anchor's y.
QRectF LegendItem::box() const {
    double width = 2.0 * padding;
    for (std::size_t i = 0; i < _entries.size(); ++i) {
        width += entry_width(_entries[i]) + (i > 0 ? entry_gap : 0.0);
    }
    const double height = QFontMetricsF(_font).height() + 2.0 * padding;
    const QPointF anchor = _position->pixelPosition();
    return {anchor.x() - width / 2.0, anchor.y(), width, height};
}

double LegendItem::selectTest(const QPointF& /*pos*/, bool /*only_selectable*/, QVariant* /*details*/) const {
    return -1.0;  // never selectable
}

void LegendItem::draw(QCPPainter* painter) {
    const QRectF frame = box();
    painter->setPen(QPen(QColor(0xcc, 0xcc, 0xcc), 1.0));
    painter->setBrush(with_alpha(Qt::white, face_alpha));
    painter->drawRect(frame);
    painter->setFont(_font);
    const QFontMetricsF metrics(_font);
    double left = frame.left() + padding;
    const double middle = frame.center().y();
    for (const LegendEntry& entry : _entries) {
        const QColor colour = with_alpha(entry.color, entry.alpha);
        // Area entries get a filled patch 0.6 of a line height tall; the others get a horizontal
        // line as thick as the entry's width in points.
        if (entry.area) {
            const double side = metrics.height() * 0.6;
            painter->fillRect(QRectF(left, middle - side / 2.0, sample_length, side), colour);
        } else {
            painter->setPen(QPen(colour, points_to_pixels(entry.width)));
            painter->drawLine(QPointF(left, middle), QPointF(left + sample_length, middle));
        }
        const QRectF text(left + sample_length + sample_gap, frame.top() + padding,
                          metrics.horizontalAdvance(to_qstring(entry.label)) + 1.0, metrics.height());
        painter->setPen(Qt::black);
        painter->drawText(text, Qt::AlignLeft | Qt::AlignVCenter, to_qstring(entry.label));
        // Advances by the same widths that box() summed, so the entries fill the frame exactly.
        left += entry_width(entry) + entry_gap;
    }
}

}  // namespace detail

std::vector<std::string> Legend::labels() const {
    std::vector<std::string> names;
    if (const auto* item = legend_item(first())) {
        for (const LegendEntry& entry : item->entries()) names.push_back(entry.label);
    }
    return names;
}

QRectF Legend::pixel_rect() const {
    const auto* item = legend_item(first());
    if (item == nullptr) return {};
    // When the plot is a Canvas, its layout is brought up to date first, so box() reads the
    // anchor's current pixel position.
    if (auto* canvas = qobject_cast<detail::Canvas*>(item->parentPlot())) canvas->ensure_layout();
    return item->box();
}

}  // namespace elutra::figure
