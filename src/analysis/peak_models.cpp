#include "analysis/peak_models.hpp"

#include <array>
#include <cmath>
#include <numbers>

namespace elutra::analysis {
namespace {

// exp(x²) · erfc(x) for x >= 0, by its asymptotic series where erfc underflows.
double scaled_erfc(double x) {
    if (x < 25.0) {
        return std::exp(x * x) * std::erfc(x);
    }
    const double h = 1.0 / (2.0 * x * x);
    return (1.0 - h + 3.0 * h * h) / (x * std::sqrt(std::numbers::pi));
}

}  // namespace

numeric::CurveModel gaussian_on_tail_model(double x0) {
    numeric::CurveModel model;
    model.parameter_count = 5;
    model.evaluate = [x0](std::span<const double> x, std::span<const double> p, std::span<double> values,
                          double* jacobian) {
        const auto [amp, cen, wid, level, decay] = std::array{p[0], p[1], p[2], p[3], p[4]};
        for (std::size_t i = 0; i < x.size(); ++i) {
            const double u = x[i] - cen;
            const double peak = std::exp(-u * u / (2.0 * wid * wid));
            const double tail = std::exp(-(x[i] - x0) / decay);
            values[i] = amp * peak + level * tail;
            if (jacobian != nullptr) {  // column-major: ∂f(x[i]) / ∂p[j] at jacobian[j * n + i]
                const std::size_t n = x.size();
                jacobian[i] = peak;
                jacobian[n + i] = amp * peak * u / (wid * wid);
                jacobian[2 * n + i] = amp * peak * u * u / (wid * wid * wid);
                jacobian[3 * n + i] = tail;
                jacobian[4 * n + i] = level * tail * (x[i] - x0) / (decay * decay);
            }
        }
    };
    return model;
}

double tailing_gaussian(double x, double amp, double cen, double wid, double tau) {
    const double z = (x - cen) / wid;
    const double k = wid / tau;
    const double u = (k - z) / std::numbers::sqrt2;
    const double scale = amp * std::sqrt(0.5 * std::numbers::pi) * k;
    // Two forms of one value: each keeps its exponential finite on its side.
    return u >= 0.0 ? scale * std::exp(-0.5 * z * z) * scaled_erfc(u)
                    : scale * std::exp(0.5 * k * k - k * z) * std::erfc(u);
}

numeric::CurveModel tailing_gaussian_model() {
    numeric::CurveModel model;
    model.parameter_count = 4;
    model.has_jacobian = false;
    model.evaluate = [](std::span<const double> x, std::span<const double> p, std::span<double> values, double*) {
        for (std::size_t i = 0; i < x.size(); ++i) {
            values[i] = tailing_gaussian(x[i], p[0], p[1], p[2], p[3]);
        }
    };
    return model;
}

}  // namespace elutra::analysis
