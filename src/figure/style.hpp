#pragma once
// Drawing options of figures: colours, line dashes, text placement and the
// point-to-pixel scale (figures are laid out at 100 pixels per inch).

#include <QColor>

#include <optional>
#include <string>
#include <string_view>

namespace elutra::figure {

inline constexpr double pixels_per_inch = 100.0;

// Sizes are given in typographic points (1/72 inch), as line widths and fonts are.
[[nodiscard]] double points_to_pixels(double points);

// A Qt colour name ("grey", "red", "#3b4954") or one of the default cycle colours "C0".."C9".
// Throws ValueError for an unknown name.
[[nodiscard]] QColor color(std::string_view name);

// The first colour of the default cycle, used when no colour is given.
[[nodiscard]] QColor default_color();

// `color` with its opacity multiplied by alpha (0 = transparent, 1 = opaque).
[[nodiscard]] QColor with_alpha(const QColor& color, double alpha);

enum class Dash { solid, dashed, dotted, dash_dot };

// Drawing order: higher z is drawn above lower z. Defaults follow the usual
// convention: fills 1, lines 2, text 3; markers meant to sit behind curves use -1.
struct LineOptions {
    QColor color = default_color();
    double alpha = 1.0;
    Dash dash = Dash::solid;
    double width = 1.5;  // points
    std::string label{};
    double z_order = 2.0;
};

struct FillOptions {
    QColor color = default_color();
    double alpha = 1.0;
    std::string label{};
    double z_order = 1.0;
};

// Where a text's (x, y) lives: data values of an axes, fractions of an axes'
// box, or fractions of the whole figure. Fractions count from the bottom left.
enum class Coords { data, axes, figure };

enum class HAlign { left, center, right };
enum class VAlign { top, center, bottom, baseline };

// A box drawn behind a text. Its opacity applies to face and edge alike.
struct TextBoxStyle {
    QColor face = Qt::white;
    QColor edge = Qt::black;
    double alpha = 1.0;
    double pad = 0.3;  // in units of the font size
};

struct TextOptions {
    Coords coords = Coords::data;
    HAlign ha = HAlign::left;
    VAlign va = VAlign::baseline;
    double font_size = 10.0;  // points
    bool bold = false;
    QColor color = Qt::black;
    double alpha = 1.0;
    double rotation = 0.0;  // degrees, counter-clockwise
    std::optional<TextBoxStyle> box{};
    bool clip = false;  // clip to the axes' box (data and axes coordinates only)
    double z_order = 3.0;
};

// A rectangle in figure fractions (left, bottom, width, height), bottom-left origin.
struct Rect {
    double left = 0.0;
    double bottom = 0.0;
    double width = 0.0;
    double height = 0.0;
};

}  // namespace elutra::figure
