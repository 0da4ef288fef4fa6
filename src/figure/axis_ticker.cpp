#include "figure/axis_ticker.hpp"

#include <algorithm>
#include <cmath>

namespace elutra::figure::detail {
namespace {

constexpr double shared_power_from = 1e5;
constexpr int most_decimals = 6;
constexpr double label_gap = 2.0;  // pixels kept free between neighbouring labels

// The fewest decimals that write every mantissa exactly (0.5 needs one, 0.25 two).
int decimals_for(const QVector<double>& mantissas) {
    for (int decimals = 0; decimals < most_decimals; ++decimals) {
        const double shift = std::pow(10.0, decimals);
        bool exact = true;
        for (const double m : mantissas) {
            exact = exact && std::abs(m * shift - std::round(m * shift)) < 1e-6;
        }
        if (exact) return decimals;
    }
    return most_decimals;
}

// The next step after `step` in the round series 1, 2, 2.5, 5, 10, 20, ...
double next_round_step(double step) {
    const double scale = std::pow(10.0, std::floor(std::log10(step)));
    for (const double mantissa : {2.0, 2.5, 5.0, 10.0}) {
        if (mantissa * scale > step * (1.0 + 1e-9)) return mantissa * scale;
    }
    return 20.0 * scale;
}

}  // namespace

QString power_of_ten_text(int exponent) {
    static const QString superscripts = QStringLiteral("⁰¹²³⁴⁵⁶⁷⁸⁹");
    QString power;
    for (const QChar digit : QString::number(std::abs(exponent))) {
        power += superscripts[digit.digitValue()];
    }
    return QStringLiteral("×10") + (exponent < 0 ? QStringLiteral("⁻") : QString()) + power;
}

void AxisTicker::set_room(double length_pixels, Qt::Orientation orientation, const QFont& font, bool top_shared) {
    _length = length_pixels;
    _top_shared = top_shared;
    _orientation = orientation;
    _metrics.emplace(font);
}

double AxisTicker::getTickStep(const QCPRange& range) {
    return _step > 0.0 ? _step : QCPAxisTicker::getTickStep(range);
}

void AxisTicker::generate(const QCPRange& range, const QLocale& locale, QChar format, int precision,
                          QVector<double>& ticks, QVector<double>* sub_ticks, QVector<QString>* tick_labels) {
    // Labels are made even for an axis that hides them, so that stacked subplots tick alike.
    QVector<QString> labels;
    int power = 0;
    _step = 0.0;  // first QCustomPlot's own step, then ever coarser round steps until the labels fit
    for (;;) {
        QCPAxisTicker::generate(range, locale, format, precision, ticks, sub_ticks, &labels);
        power = share_power(ticks, labels);
        if (ticks.size() < 2 || labels_fit(range, ticks, labels)) break;
        _step = next_round_step(ticks[1] - ticks[0]);
    }
    _step = 0.0;
    drop_labels_beyond_end(range, ticks, labels);
    if (tick_labels != nullptr) *tick_labels = labels;
    if (_power_label != nullptr) {
        _power_label->setText(power != 0 ? power_of_ten_text(power) : QString());
    }
}

int AxisTicker::share_power(const QVector<double>& ticks, QVector<QString>& labels) const {
    double largest = 0.0;
    for (const double tick : ticks) largest = std::max(largest, std::abs(tick));
    if (!(largest >= shared_power_from) || !std::isfinite(largest)) return 0;
    const int exponent = static_cast<int>(std::floor(std::log10(largest)));
    const double scale = std::pow(10.0, exponent);
    QVector<double> mantissas;
    for (const double tick : ticks) mantissas.append(tick / scale);
    const int decimals = decimals_for(mantissas);
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        labels[i] = std::abs(mantissas[i]) < 1e-9 ? QStringLiteral("0") : QString::number(mantissas[i], 'f', decimals);
    }
    return exponent;
}

bool AxisTicker::labels_fit(const QCPRange& range, const QVector<double>& ticks, const QVector<QString>& labels) const {
    if (!_metrics || _length <= 0.0 || ticks.size() < 2 || range.size() <= 0.0) return true;
    const QFontMetricsF& metrics = *_metrics;
    double needed = metrics.height() + label_gap;
    if (_orientation == Qt::Horizontal) {
        double widest = 0.0;
        for (const QString& label : labels) widest = std::max(widest, metrics.horizontalAdvance(label));
        needed = widest + metrics.height();  // a word space and more between times
    }
    // Ticks are evenly spaced: the first gap stands for all.
    return std::abs(ticks[1] - ticks[0]) / range.size() * _length >= needed;
}

void AxisTicker::drop_labels_beyond_end(const QCPRange& range, QVector<double>& ticks, QVector<QString>& labels) const {
    if (!_metrics || !_top_shared || _length <= 0.0 || _orientation != Qt::Vertical || range.size() <= 0.0) return;
    // A vertical label is centred on its tick: half of it may not reach past the top of the axis.
    const double half = _metrics->height() / 2.0 / _length * range.size();
    for (qsizetype i = ticks.size() - 1; i >= 0; --i) {
        if (ticks[i] > range.upper - half) {
            ticks.remove(i);
            labels.remove(i);
        }
    }
}

}  // namespace elutra::figure::detail
