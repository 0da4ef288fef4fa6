/*
 * Computes peak areas with Simpson's rule. component_area integrates a fitted component's curve,
 * regenerating it from the component's parameters when it is too short. integrate_peak_direct
 * finds boundaries around the selected sample, slices and cleans the measured segment, and in
 * asymmetric mode first tries _fit_skewed_gaussian. On success, asymmetric_gaussian_result turns
 * the fit into a PeakFit whose curve is re-trimmed at its own derivative boundaries. Otherwise the
 * measured segment and its area are returned.
 */
#include "analysis/peak_area.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "analysis/bounded_fit.hpp"
#include "io/error.hpp"
#include "numeric/curve_models.hpp"
#include "numeric/simpson.hpp"

namespace elutra::analysis {
namespace {

// Inclusive of last. The caller must ensure first ≤ last < size.
std::vector<double> slice(std::span<const double> values, std::size_t first, std::size_t last) {
    return {values.begin() + static_cast<std::ptrdiff_t>(first),
            values.begin() + static_cast<std::ptrdiff_t>(last) + 1};
}

// Standard uncertainties are the square roots of the first three diagonal variances. A negative
// variance gives 0 and NaN stays NaN, so the covariance must be at least 3×3. For the skewed fit,
// alpha's variance is dropped.
std::array<double, 3> first_uncertainties(const Eigen::MatrixXd& covariance) {
    std::array<double, 3> unc{};
    for (Eigen::Index j = 0; j < 3; ++j) {
        const double variance = covariance(j, j);
        unc[static_cast<std::size_t>(j)] =
            std::isnan(variance) ? variance : std::sqrt(std::max(variance, 0.0));
    }
    return unc;
}

PeakFit asymmetric_gaussian_result(const SkewedFit& fit, const SmoothingParams& smoothing) {
    const auto [amp, cen, sigma, alpha] = fit.params;
    const auto [x_min, x_max] =
        numeric::calculate_gaus_extension_limits(cen, sigma, 1.5, extension_tail_sigma, degenerate_range);
    // The curve is evaluated on a 0.0001 grid over limits with a tail factor of 1.5.
    Curve curve = numeric::extrapolate_gaussian(amp, cen, sigma, alpha, x_min, x_max, 0.0001);
    if (curve.x.size() >= 3) {
        // The search starts at the curve's maximum: a skewed peak's mode lies away from cen, and
        // starting at cen would stop at the mode and cut off the whole tail.
        const auto mode = static_cast<std::size_t>(
            std::max_element(curve.y.begin(), curve.y.end()) - curve.y.begin());
        auto [l, r] = derivative_boundaries(curve.x, curve.y, mode, smoothing);
        // The trimmed curve is widened by one grid point on each side, clamped to the curve, and
        // sliced only if at least two points remain.
        l = l > 0 ? l - 1 : 0;
        r = std::min(r + 1, curve.x.size() - 1);
        if (r > l) {
            curve.x = slice(curve.x, l, r);
            curve.y = slice(curve.y, l, r);
        }
    }
    // Negative values are clipped to 0 only for the area. The stored curve keeps them.
    std::vector<double> positive(curve.y.size());
    std::transform(curve.y.begin(), curve.y.end(), positive.begin(),
                   [](double v) { return std::max(v, 0.0); });
    PeakFit result;
    result.area = numeric::simpson(positive, curve.x);
    result.curve_x = std::move(curve.x);
    result.curve_y = std::move(curve.y);
    // alpha is left out because PeakFit holds three parameters.
    result.params = {amp, cen, sigma};
    result.uncertainties = first_uncertainties(fit.covariance);
    result.model_type = std::string(asymmetric_gaussian_label);
    result.quality.residual_rms = fit.error;
    result.quality.at_bound = fit.at_bound;
    return result;
}

}  // namespace

double component_area(std::span<const double> params, std::size_t component,
                      std::span<const double> curve_x, std::span<const double> curve_y,
                      double step, std::size_t min_pts) {
    if (curve_x.empty() || curve_x.size() != curve_y.size()) {
        throw ValueError(fmt::format("A curve of {} times and {} values has no area.",
                                     curve_x.size(), curve_y.size()));
    }
    std::vector<double> x(curve_x.begin(), curve_x.end());
    std::vector<double> y(curve_y.begin(), curve_y.end());
    // A short curve is regenerated. For example, with min_pts 11, a 4-point curve and a step of
    // 0.01, the pad is (11 - 4) · 0.01 / 2 = 0.035 around the middle sample, with half a step more
    // at the upper end.
    if (x.size() < min_pts) {
        // Component c needs params[3c] to params[3c + 2]. This is checked only when the curve must
        // be regenerated.
        if (3 * component + 2 >= params.size()) {
            throw ValueError(fmt::format("The fit has no component {}.", component));
        }
        const double x_mid = x[x.size() / 2];
        const double pad =
            static_cast<double>(min_pts - std::max<std::size_t>(x.size(), 2)) * step / 2.0;
        x = numeric::fine_grid(x_mid - pad, x_mid + pad + step / 2.0, step);
        y = numeric::individual_gaussian(x, params[3 * component], params[3 * component + 1],
                                params[3 * component + 2]);
    }
    for (double& v : y) {
        if (!std::isfinite(v) || v < 0.0) {
            v = 0.0;
        }
    }
    // A curve of fewer than two points has area 0.
    return x.size() < 2 ? 0.0 : numeric::simpson(y, x);
}

std::optional<SkewedFit> _fit_skewed_gaussian(std::span<const double> x,
                                              std::span<const double> y, std::size_t peak,
                                              const model::PeakParameters& settings,
                                              double best_error) {
    const std::size_t n = std::min(x.size(), y.size());
    if (n < 3) {
        return std::nullopt;
    }
    const std::size_t last = n - 1;
    const std::size_t p = std::min(peak, last);
    // Both spans are cut to their common length n before the boundary search.
    auto [L, R] = derivative_boundaries(x.first(n), y.first(n), p, smoothing_params(settings));
    L = std::min(L, last);
    R = std::min(R, last);
    // If the boundaries span fewer than three samples, p ± 1 is tried. At an edge sample (p = 0
    // gives L 0, R 1) this is still too narrow, and no fit is made.
    if (R < L + 2) {
        L = p > 0 ? p - 1 : 0;
        R = std::min(p + 1, last);
        if (R < L + 2) {
            return std::nullopt;
        }
    }
    const auto xs = x.subspan(L, R - L + 1);
    const auto ys = y.subspan(L, R - L + 1);
    const numeric::GaussianEstimate guess = numeric::estimate_initial_gaussian_params(
        xs, ys, {0, xs.size() - 1}, std::min(p - std::min(p, L), xs.size() - 1));
    const double amp = std::max(guess.height, 1e-05);
    const double cen = guess.centre;
    const double wid = std::max(guess.width, 1e-05);
    const std::vector<double> start{amp, cen, wid, 0.0};
    // The centre may move only ±0.1 from the guess, the amplitude and width up to tenfold, and the
    // skew stays in [-10, 10] starting from 0, which is a symmetric start.
    const std::vector<double> lower{1e-05, cen - 0.1, 1e-05, -10.0};
    const std::vector<double> upper{10.0 * amp, cen + 0.1, 10.0 * wid, 10.0};
    try {
        numeric::FitResult fit = bounded_fit(numeric::skewed_gaussian_model(), xs, ys, start, lower,
                                             upper, model::evaluation_budget(settings));
        const double error = fit.rms_error;
        // Written as a negation so that a NaN error is also rejected.
        if (!(error < best_error)) {
            return std::nullopt;
        }
        const bool at_bound = at_a_bound(fit.parameters, lower, upper);
        SkewedFit result{{xs.begin(), xs.end()}, std::move(fit.fitted), {}, std::move(fit.covariance), error, at_bound};
        std::copy_n(fit.parameters.begin(), 4, result.params.begin());
        return result;
    } catch (const FitNotConverged&) {
        return std::nullopt;
    }
}

PeakFit integrate_peak_direct(std::span<const double> x, std::span<const double> y,
                              std::size_t selected, const model::PeakParameters& settings) {
    if (x.size() != y.size() || selected >= x.size()) {
        throw ValueError(fmt::format("Sample {} lies outside the trace of {} samples.", selected,
                                     x.size()));
    }
    const bool asymmetric = settings.use_asymmetric_peak_integration;
    // Asymmetric mode uses threshold boundaries around the selected time with the configured
    // sensitivity. Otherwise derivative boundaries around the selected sample are used.
    auto [L, R] = asymmetric ? find_peak_boundaries(x, y, x[selected], settings.peak_boundary_derivative_sensitivity)
                             : derivative_boundaries(x, y, selected, smoothing_params(settings));
    R = std::min(R, x.size() - 1);
    std::vector<double> xs;
    std::vector<double> ys;
    // If L ends past R, the segment stays empty.
    if (L <= R) {
        xs = slice(x, L, R);
        ys = slice(y, L, R);
    }
    for (double& v : ys) {
        // NaN values are always zeroed, and negative values only when clipping is enabled.
        if (std::isnan(v) || (settings.clip_negative_amplitudes && v < 0.0)) {
            v = 0.0;
        }
    }
    const std::size_t apex = ys.empty()
        ? 0 : static_cast<std::size_t>(std::max_element(ys.begin(), ys.end()) - ys.begin());
    // best_error takes its infinite default here, so any converged fit with a finite error is
    // accepted.
    if (asymmetric && ys.size() >= 3) {
        if (const auto fit = _fit_skewed_gaussian(xs, ys, apex, settings)) {
            return asymmetric_gaussian_result(*fit, smoothing_params(settings));
        }
    }
    PeakFit result;
    // The params are the height and time at the segment's maximum (the selected time when empty)
    // and the boundary-to-boundary span.
    result.params = {ys.empty() ? 0.0 : ys[apex], ys.empty() ? x[selected] : xs[apex],
                     xs.size() < 2 ? 0.0 : xs.back() - xs.front()};
    result.area = numeric::simpson(ys, xs);
    result.curve_x = std::move(xs);
    result.curve_y = std::move(ys);
    result.model_type = std::string(asymmetric ? asymmetric_direct_label : direct_label);
    return result;
}

}  // namespace elutra::analysis
