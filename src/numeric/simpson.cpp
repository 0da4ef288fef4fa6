#include "numeric/simpson.hpp"

#include "io/error.hpp"

namespace elutra::numeric {

namespace {

// Composite Simpson over samples whose times all differ from their neighbours'.
double composite_simpson(std::span<const double> y, std::span<const double> x) {
    const std::size_t n = y.size();
    if (n < 2) return 0.0;
    if (n == 2) return 0.5 * (x[1] - x[0]) * (y[0] + y[1]);

    double total = 0.0;
    const std::size_t paired_end = n % 2 == 1 ? n : n - 1;  // samples covered by interval pairs
    for (std::size_t i = 0; i + 2 < paired_end; i += 2) {
        const double h0 = x[i + 1] - x[i];
        const double h1 = x[i + 2] - x[i + 1];
        total += (h0 + h1) / 6.0 *
                 (y[i] * (2.0 - h1 / h0) + y[i + 1] * (h0 + h1) * (h0 + h1) / (h0 * h1) +
                  y[i + 2] * (2.0 - h0 / h1));
    }
    if (n % 2 == 0) {
        // Cartwright's correction integrates the last interval from the last three samples.
        const double h0 = x[n - 2] - x[n - 3];
        const double h1 = x[n - 1] - x[n - 2];
        const double alpha = (2.0 * h1 * h1 + 3.0 * h0 * h1) / (6.0 * (h0 + h1));
        const double beta = (h1 * h1 + 3.0 * h0 * h1) / (6.0 * h0);
        const double eta = h1 * h1 * h1 / (6.0 * h0 * (h0 + h1));
        total += alpha * y[n - 1] + beta * y[n - 2] - eta * y[n - 3];
    }
    return total;
}

}  // namespace

double simpson(std::span<const double> y, std::span<const double> x) {
    if (y.size() != x.size()) throw ValueError("Simpson integration needs as many times as values.");
    // A repeated sample time (times rounded in an export, say) is an interval of width 0, which the
    // interval ratios would divide by, turning the whole area into NaN. It encloses no area, so the
    // stretches on either side of it are integrated on their own and added.
    double total = 0.0;
    std::size_t begin = 0;
    for (std::size_t i = 1; i <= x.size(); ++i) {
        if (i < x.size() && x[i] != x[i - 1]) continue;
        total += composite_simpson(y.subspan(begin, i - begin), x.subspan(begin, i - begin));
        begin = i;
    }
    return total;
}

}  // namespace elutra::numeric
