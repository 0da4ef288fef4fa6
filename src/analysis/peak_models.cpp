/*
 * Builds two fit models. gaussian_on_tail_model captures the segment start x0 in its evaluator and
 * fills the analytic Jacobian for its five parameters. tailing_gaussian_model reuses the numeric
 * tailing model but marks it as having no Jacobian.
 */
#include "analysis/peak_models.hpp"

#include <array>
#include <cmath>

namespace elutra::analysis {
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
                // ∂/∂cen = amp · peak · u / wid², and ∂/∂wid = amp · peak · u² / wid³.
                jacobian[n + i] = amp * peak * u / (wid * wid);
                jacobian[2 * n + i] = amp * peak * u * u / (wid * wid * wid);
                jacobian[3 * n + i] = tail;
                // ∂/∂decay = level · tail · (x - x0) / decay².
                jacobian[4 * n + i] = level * tail * (x[i] - x0) / (decay * decay);
            }
        }
    };
    return model;
}

numeric::CurveModel tailing_gaussian_model() {
    numeric::CurveModel model = numeric::tailing_gaussian_model();
    model.has_jacobian = false;
    return model;
}

}  // namespace elutra::analysis
