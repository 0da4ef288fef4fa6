#include "figure/axis_ticker.hpp"

#include <cmath>

namespace elutra::figure::detail {
namespace {

constexpr double shared_power_from = 1e5;
constexpr int most_decimals = 6;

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

}  // namespace

void AxisTicker::generate(const QCPRange& range, const QLocale& locale, QChar format, int precision,
                          QVector<double>& ticks, QVector<double>* sub_ticks, QVector<QString>* tick_labels) {
    QCPAxisTicker::generate(range, locale, format, precision, ticks, sub_ticks, tick_labels);
    if (tick_labels == nullptr || tick_labels->size() != ticks.size()) return;
    double largest = 0.0;
    for (const double tick : ticks) largest = std::max(largest, std::abs(tick));
    if (!(largest >= shared_power_from) || !std::isfinite(largest)) return;
    const int exponent = static_cast<int>(std::floor(std::log10(largest)));
    const double scale = std::pow(10.0, exponent);
    QVector<double> mantissas;
    for (const double tick : ticks) mantissas.append(tick / scale);
    const int decimals = decimals_for(mantissas);
    // "2.5e+06": the axis painter turns the exponent part into a raised power of ten.
    const QString power = QStringLiteral("e+%1").arg(exponent, 2, 10, QLatin1Char('0'));
    for (qsizetype i = 0; i < ticks.size(); ++i) {
        (*tick_labels)[i] = std::abs(mantissas[i]) < 1e-9 ? QStringLiteral("0")
                                                          : QString::number(mantissas[i], 'f', decimals) + power;
    }
}

}  // namespace elutra::figure::detail
