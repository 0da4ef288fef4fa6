#pragma once
// Private to the figure layer: the drawn legend, a plot item that lays its entries out in one row.

#include "figure/legend.hpp"

#include <qcustomplot.h>

#include <vector>

namespace elutra::figure::detail {

class LegendItem : public QCPAbstractItem {
public:
    // Centred on figure fractions (x, y) counted from the bottom left; y is the row's top.
    LegendItem(QCustomPlot* plot, std::vector<LegendEntry> entries, double x, double y);

    [[nodiscard]] const std::vector<LegendEntry>& entries() const { return _entries; }
    [[nodiscard]] QRectF box() const;

    double selectTest(const QPointF& pos, bool only_selectable, QVariant* details = nullptr) const override;

protected:
    void draw(QCPPainter* painter) override;

private:
    [[nodiscard]] double entry_width(const LegendEntry& entry) const;

    QCPItemPosition* const _position;
    std::vector<LegendEntry> _entries;
    QFont _font;
};

}  // namespace elutra::figure::detail
