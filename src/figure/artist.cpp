/*
 * Each handle holds QPointer parts, so a destroyed object reads as null and every call then does
 * nothing or returns an empty value. Most methods act on the first live part; remove and
 * set_visible walk all parts. Changes ask for a queued replot of the owning plot instead of
 * drawing at once.
 */
#include "figure/artist.hpp"

#include "figure/canvas.hpp"
#include "figure/segment_graph.hpp"

#include <cmath>

namespace elutra::figure {
namespace {

QCPItemText* text_item(QObject* object) { return qobject_cast<QCPItemText*>(object); }
QCPGraph* graph(QObject* object) { return qobject_cast<QCPGraph*>(object); }

// Figure and axes fractions count from the top in QCustomPlot, from the bottom here.
bool counts_from_top(const QCPItemPosition& position) {
    return position.type() == QCPItemPosition::ptAxisRectRatio || position.type() == QCPItemPosition::ptViewportRatio;
}

}  // namespace

// Each part is removed through its own plot, whether it is an item or a plottable. The queued
// replot merges the redraws of several parts into one. Parts already destroyed fail both casts and
// are skipped.
void Artist::remove() {
    for (const auto& part : _parts) {
        if (auto* item = qobject_cast<QCPAbstractItem*>(part.data())) {
            auto* plot = item->parentPlot();
            plot->removeItem(item);
            plot->replot(QCustomPlot::rpQueuedReplot);
        } else if (auto* plottable = qobject_cast<QCPAbstractPlottable*>(part.data())) {
            auto* plot = plottable->parentPlot();
            plot->removePlottable(plottable);
            plot->replot(QCustomPlot::rpQueuedReplot);
        }
    }
    // With the list emptied, a second remove and every later call do nothing.
    _parts.clear();
}

bool Artist::exists() const { return first() != nullptr; }

// Null when every part is gone or the handle was default-constructed, which is what exists()
// tests.
QObject* Artist::first() const {
    for (const auto& part : _parts) {
        if (part != nullptr) {
            return part.data();
        }
    }
    return nullptr;
}

void Artist::redraw() const {
    if (auto* layerable = qobject_cast<QCPLayerable*>(first())) {
        layerable->parentPlot()->replot(QCustomPlot::rpQueuedReplot);
    }
}

void Artist::set_visible(bool visible) {
    for (const auto& part : _parts) {
        if (auto* layerable = qobject_cast<QCPLayerable*>(part.data())) {
            layerable->setVisible(visible);
        }
    }
    redraw();
}

bool Artist::visible() const {
    const auto* layerable = qobject_cast<QCPLayerable*>(first());
    return layerable != nullptr && layerable->visible();
}

void Line::set_data(std::span<const double> x, std::span<const double> y) {
    detail::check_same_length(x, y);
    if (auto* line = graph(first())) {
        // The last argument tells QCustomPlot whether the keys are already in ascending order, so
        // it sorts only when they are not.
        line->setData(QVector<double>(x.begin(), x.end()), QVector<double>(y.begin(), y.end()),
                      std::is_sorted(x.begin(), x.end()));
        if (auto* segments = dynamic_cast<detail::SegmentGraph*>(line)) segments->invalidate();
        redraw();
    }
}

void Line::set_color(const QColor& color, double alpha) {
    if (auto* line = graph(first())) {
        // Only the colour changes; the pen's width and dash are kept.
        QPen pen = line->pen();
        pen.setColor(with_alpha(color, alpha));
        line->setPen(pen);
        redraw();
    }
}

QColor Line::color() const {
    const auto* line = graph(first());
    return line != nullptr ? line->pen().color() : QColor();
}

std::size_t Line::size() const {
    const auto* line = graph(first());
    return line != nullptr ? static_cast<std::size_t>(line->dataCount()) : 0;
}

void Text::set_text(std::string_view text) {
    if (auto* item = text_item(first())) {
        item->setText(detail::to_qstring(text));
        redraw();
    }
}

std::string Text::text() const {
    const auto* item = text_item(first());
    return item != nullptr ? item->text().toStdString() : std::string();
}

void Text::set_position(double x, double y) {
    if (auto* item = text_item(first())) {
        // Fraction coordinates are flipped on the way in and again in position(), so position()
        // returns what was set here.
        item->position->setCoords(x, counts_from_top(*item->position) ? 1.0 - y : y);
        redraw();
    }
}

std::pair<double, double> Text::position() const {
    const auto* item = text_item(first());
    if (item == nullptr) {
        // A NaN pair marks a text that is gone, since (0, 0) is a valid position.
        return {std::nan(""), std::nan("")};
    }
    const QPointF coords = item->position->coords();
    return {coords.x(), counts_from_top(*item->position) ? 1.0 - coords.y() : coords.y()};
}

void Text::set_color(const QColor& color, double alpha) {
    if (auto* item = text_item(first())) {
        item->setColor(with_alpha(color, alpha));
        redraw();
    }
}

QColor Text::color() const {
    const auto* item = text_item(first());
    return item != nullptr ? item->color() : QColor();
}

QRectF Text::pixel_rect() const {
    auto* item = text_item(first());
    if (item == nullptr) {
        return {};
    }
    // Pixel corners are only valid once the canvas is laid out, so a Canvas parent is asked to lay
    // out first.
    if (auto* canvas = qobject_cast<detail::Canvas*>(item->parentPlot())) {
        canvas->ensure_layout();
    }
    return QRectF(item->topLeft->pixelPosition(), item->bottomRight->pixelPosition()).normalized();
}

}  // namespace elutra::figure
