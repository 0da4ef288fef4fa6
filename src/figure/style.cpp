/*
 * Turns point sizes into pixels at the figures' fixed resolution and colour names into QColor
 * values, checking the cycle shorthand before Qt's own name parsing.
 */
#include "figure/style.hpp"

#include "io/error.hpp"

#include <algorithm>
#include <array>
#include <cmath>

namespace elutra::figure {

// At 100 pixels per inch, a 1.5-point line is 1.5 × 100 / 72 ≈ 2.08 pixels.
double points_to_pixels(double points) { return points * pixels_per_inch / 72.0; }

namespace {

// The ten colours of the common "tab10" cycle.
constexpr std::array<QRgb, 10> cycle_colors{0x1f77b4, 0xff7f0e, 0x2ca02c, 0xd62728, 0x9467bd,
                                            0x8c564b, 0xe377c2, 0x7f7f7f, 0xbcbd22, 0x17becf};

}  // namespace

QColor default_color() { return QColor::fromRgb(cycle_colors[0]); }

QColor color(std::string_view name) {
    // Only exactly two characters, 'C' then a digit, pick a cycle entry, so "C3" is index 3 and
    // "C10" goes on to Qt's parser.
    if (name.size() == 2 && name[0] == 'C' && name[1] >= '0' && name[1] <= '9') {
        return QColor::fromRgb(cycle_colors[static_cast<std::size_t>(name[1] - '0')]);
    }
    QColor result = QColor::fromString(QString::fromUtf8(name.data(), static_cast<qsizetype>(name.size())));
    // An unknown name throws here rather than returning Qt's invalid colour.
    if (!result.isValid()) {
        throw ValueError("Unknown colour name \"" + std::string(name) + "\".");
    }
    return result;
}

QColor with_alpha(const QColor& color, double alpha) {
    QColor result = color;
    // Multiplies the colour's own opacity rather than replacing it, then clamps: 0.5 on a
    // half-opaque colour gives 0.25, and 3.0 on an opaque one stays 1.
    result.setAlphaF(static_cast<float>(std::clamp(color.alphaF() * alpha, 0.0, 1.0)));
    return result;
}

}  // namespace elutra::figure
