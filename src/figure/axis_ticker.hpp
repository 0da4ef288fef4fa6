#pragma once
// Private to the figure layer: tick labels that share one notation along an axis and never crowd.

#include <qcustomplot.h>

#include <QFont>
#include <QFontMetricsF>
#include <QPointer>

#include <optional>

namespace elutra::figure::detail {

// QCustomPlot writes each tick label in the shorter of plain and power notation, so a detector
// axis read "2.5·10⁶, 2·10⁶, 1.5·10⁶, 1·10⁶, 500000, 0". From 10⁵ on, every label of the axis here
// is the mantissa against the power of ten of the largest tick, with the decimals the step needs
// ("2.5 … 0.5, 0"), and the power is written once, by the power label ("×10⁶"); smaller values keep
// QCustomPlot's labels.
//
// With the room the axis has, the ticker takes ever coarser round steps until neighbouring labels keep a gap, and,
// when asked, leaves out a label that would stick out beyond the top of a vertical axis, where the
// labels of the subplot stacked above end.
class AxisTicker : public QCPAxisTicker {
public:
    // The axis' length in pixels, its direction, the font of its tick labels and whether the space
    // beyond its top belongs to another subplot's labels.
    void set_room(double length_pixels, Qt::Orientation orientation, const QFont& font, bool top_shared);
    // The text that shows the shared power of ten; empty while the labels need none.
    void set_power_label(QCPItemText* label) { _power_label = label; }

protected:
    double getTickStep(const QCPRange& range) override;
    void generate(const QCPRange& range, const QLocale& locale, QChar format, int precision, QVector<double>& ticks,
                  QVector<double>* sub_ticks, QVector<QString>* tick_labels) override;

private:
    // The power of ten the labels were written against, 0 for plain labels.
    int share_power(const QVector<double>& ticks, QVector<QString>& labels) const;
    [[nodiscard]] bool labels_fit(const QCPRange& range, const QVector<double>& ticks,
                                  const QVector<QString>& labels) const;
    void drop_labels_beyond_end(const QCPRange& range, QVector<double>& ticks, QVector<QString>& labels) const;

    double _step = 0.0;    // a step chosen here, 0 for QCustomPlot's
    double _length = 0.0;  // pixels; 0 until the axis is placed: then every tick is kept
    Qt::Orientation _orientation = Qt::Vertical;
    std::optional<QFontMetricsF> _metrics;  // of the tick labels; measuring a font anew is slow
    bool _top_shared = false;
    QPointer<QCPItemText> _power_label;
};

// "×10⁶": the factor the mantissas of an axis are written against.
[[nodiscard]] QString power_of_ten_text(int exponent);

}  // namespace elutra::figure::detail
