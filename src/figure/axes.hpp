#pragma once
// One subplot of a figure: curves, fills, straight lines and text in its data
// coordinates, its limits, labels and border ("spines").

#include "figure/artist.hpp"
#include "figure/style.hpp"

#include <QPointF>
#include <QRectF>

#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

class QCPAxisRect;

namespace elutra::figure {

namespace detail {
class Canvas;
}

class Axes {
public:
    Axes(const Axes&) = delete;
    Axes& operator=(const Axes&) = delete;

    // Position among the figure's subplots, top first.
    [[nodiscard]] int index() const { return _index; }

    // y against x. Points are drawn in ascending x; NaN values leave gaps. Long
    // curves are thinned per pixel column when drawn, so 30,000 points stay fast.
    Line plot(std::span<const double> x, std::span<const double> y, const LineOptions& options = {});
    // The area between 0 and y over x.
    Artist fill_between(std::span<const double> x, std::span<const double> y, const FillOptions& options = {});
    // The area between y1 and y2 over x.
    Artist fill_between(std::span<const double> x, std::span<const double> y1, std::span<const double> y2,
                        const FillOptions& options = {});
    // Lines across the whole subplot at one x (vertical) or one y (horizontal).
    Artist axvline(double x, const LineOptions& options = {});
    Artist axhline(double y, const LineOptions& options = {});
    // Text at (x, y) in data coordinates, or in fractions of this subplot's box
    // (options.coords = Coords::axes) or of the figure (Coords::figure).
    Text text(double x, double y, std::string_view text, const TextOptions& options = {});

    // Limits as (left, right) and (bottom, top); left > right draws the axis reversed.
    // Until limits are set, they follow the data of curves and fills with 5% margins.
    // With a shared x axis, x limits apply to every subplot of the figure.
    void set_xlim(double left, double right);
    void set_ylim(double bottom, double top);
    [[nodiscard]] std::pair<double, double> xlim() const;
    [[nodiscard]] std::pair<double, double> ylim() const;

    void set_xlabel(std::string_view label);
    void set_ylabel(std::string_view label);
    void set_title(std::string_view title);
    [[nodiscard]] std::string xlabel() const;
    [[nodiscard]] std::string ylabel() const;
    [[nodiscard]] std::string title() const;

    // Colour and width (points) of all four borders of the box.
    void set_spines(const QColor& color, double width = 0.8);
    [[nodiscard]] QColor spine_color() const;
    [[nodiscard]] double spine_width() const;

    // Removes every curve, fill, line and text of this subplot, the labels and the title;
    // y limits return to (0, 1) and follow data again. Shared x limits are kept.
    void clear();

    // The boxes of the tick labels of both axes and of the y axis' shared power of ten, as drawn now,
    // in canvas pixels: what a layout check needs to see that no label covers another.
    [[nodiscard]] std::vector<QRectF> tick_label_rects() const;

    // Conversions between data coordinates and canvas pixels (Figure::canvas()).
    [[nodiscard]] QPointF to_pixel(double x, double y) const;
    [[nodiscard]] std::pair<double, double> to_data(QPointF pixel) const;

private:
    friend class Figure;
    Axes(detail::Canvas* canvas, int index);

    void track(std::vector<QPointer<QObject>>& parts);
    void autoscale();
    void set_x_range(double left, double right);

    detail::Canvas* _canvas;
    QCPAxisRect* _rect;
    int _index;
    std::vector<Axes*> _x_group;  // the subplots sharing this x axis, this one included
    bool _auto_x = true;
    bool _auto_y = true;
    std::vector<QPointer<QObject>> _drawn;
    QPointer<QObject> _title;
};

}  // namespace elutra::figure
