#pragma once
// Private to the figure layer: tick labels that share one notation along an axis.

#include <qcustomplot.h>

namespace elutra::figure::detail {

// QCustomPlot writes each tick label in the shorter of plain and power notation, so a detector
// axis read "2.5·10⁶, 2·10⁶, 1.5·10⁶, 1·10⁶, 500000, 0". From 10⁵ on, every label of the axis here
// is written against the power of ten of the largest tick, with the decimals the step needs
// ("2.5·10⁶ … 0.5·10⁶, 0"); smaller values keep QCustomPlot's labels.
class AxisTicker : public QCPAxisTicker {
protected:
    void generate(const QCPRange& range, const QLocale& locale, QChar format, int precision, QVector<double>& ticks,
                  QVector<double>* sub_ticks, QVector<QString>* tick_labels) override;
};

}  // namespace elutra::figure::detail
