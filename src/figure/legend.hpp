#pragma once
// A figure's legend: one row of samples with their names, saying what the curves and areas are.

#include "figure/artist.hpp"
#include "figure/style.hpp"

#include <QColor>
#include <QRectF>

#include <string>
#include <vector>

namespace elutra::figure {

// One sample of the legend: a short line in the curve's colour and width, or a patch of an area's
// colour.
struct LegendEntry {
    std::string label;
    QColor color = default_color();
    double alpha = 1.0;
    double width = 1.5;  // points, of a line
    bool area = false;
};

class Legend : public Artist {
public:
    Legend() = default;
    // The entries' names in the order shown.
    [[nodiscard]] std::vector<std::string> labels() const;
    // The box the legend covers on the canvas now, in pixels.
    [[nodiscard]] QRectF pixel_rect() const;

private:
    friend class Figure;
    explicit Legend(std::vector<QPointer<QObject>> parts) : Artist(std::move(parts)) {}
};

}  // namespace elutra::figure
