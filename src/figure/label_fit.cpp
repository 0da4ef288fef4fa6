/*
 * Picks a font size and line breaking for an axis title so its widest line fits a given number of
 * pixels. fit_label walks from the requested size down to the smallest, trying at each size one
 * line and then two lines split at the first " · ". The first layout that fits wins, so a larger
 * size on two lines beats a smaller size on one. When nothing fits, the last layout is elided at
 * the smallest size.
 */
#include "figure/label_fit.hpp"

#include <QFont>
#include <QFontMetricsF>
#include <QStringList>

#include <algorithm>

namespace elutra::figure::detail {

namespace {

const QString line_break_after = QStringLiteral(" \u00b7 ");

QFont font_of_pixels(int pixels) {
    QFont font;
    font.setPixelSize(pixels);
    return font;
}

double widest_line(const QStringList& lines, const QFontMetricsF& metrics) {
    double widest = 0.0;
    for (const QString& line : lines) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    return widest;
}

// The ways to write the title, most readable first.
std::vector<QStringList> layouts(const QString& text) {
    std::vector<QStringList> result{QStringList{text}};
    const auto split = text.indexOf(line_break_after);
    // A separator at position 0 would leave an empty first line, so only later matches split; the
    // separator itself is dropped.
    if (split > 0) {
        result.push_back({text.left(split), text.mid(split + line_break_after.size())});
    }
    return result;
}

}  // namespace

FittedLabel fit_label(const QString& text, int pixel_size, int smallest_pixels, double room) {
    const std::vector<QStringList> candidates = layouts(text);
    // If pixel_size is below smallest_pixels, no size is tried and the title goes straight to
    // elision.
    for (int pixels = pixel_size; pixels >= smallest_pixels; --pixels) {
        const QFontMetricsF metrics(font_of_pixels(pixels));
        for (const QStringList& lines : candidates) {
            if (widest_line(lines, metrics) <= room) {
                return {lines.join(QLatin1Char('\n')), pixels};
            }
        }
    }
    const QFontMetricsF metrics(font_of_pixels(smallest_pixels));
    QStringList elided;
    for (const QString& line : candidates.back()) {
        elided.push_back(metrics.elidedText(line, Qt::ElideRight, std::max(room, 0.0)));
    }
    return {elided.join(QLatin1Char('\n')), smallest_pixels};
}

}  // namespace elutra::figure::detail
