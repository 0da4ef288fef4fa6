#include "fid/model_choice.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <string>

#include "numeric/vector_state.hpp"
#include "io/error.hpp"
#include "numeric/curve_models.hpp"
#include "numeric/simpson.hpp"

namespace elutra::fid {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double smallest_width = 1e-06;
// |alpha| below which a skewed fit counts as not skewed at all (it starts at 0).
constexpr double unskewed_alpha = 1e-3;
// A tail counts as seen where tau is at least this fraction of the width and clears three of its
// standard errors: with one parameter more than a Gaussian, the tailed model fits the noise of an
// untailed peak a little better too, with tau up to about 0.2 widths, where the standard error
// (linearised at a tau near 0) says little. A shorter tail costs the other models under 0.3 %.
constexpr double shortest_tail = 0.3;
constexpr double resolved_tail = 3.0;
// Decay times beyond the fitted peak that its displayed curve covers (e⁻⁷ ≈ 0.1 % of the tail).
constexpr double displayed_decays = 7.0;
// Area of a Gaussian, and of the tailing curve, with amplitude amp and width wid.
double gaussian_area(double amp, double wid) { return amp * std::abs(wid) * std::sqrt(2.0 * std::numbers::pi); }

bool is_tailed(const FitCandidate& c) { return c.name == "tailed"; }

// How far the tailed model must lower the squared residual below that of the best other model,
// as the F statistic of its one extra parameter: (RSS_other - RSS_tailed) / (RSS_tailed / (n - 4))
// with n the tailed fit's samples. Noise alone exceeds 10 about once in 600 fits; a tail the
// other models miss exceeds it by far, except at low S/N, where their bias is well below the noise.
constexpr double clearly_better = 10.0;

bool fits_clearly_better(const FitCandidate& tailed, double other_error) {
    const double n = static_cast<double>(tailed.x.size());
    if (n <= 5.0) return false;
    const double tailed_squared = tailed.error * tailed.error;
    return other_error * other_error - tailed_squared > clearly_better * tailed_squared / (n - 4.0);
}

bool tail_unresolved(const FitCandidate& c) {
    const double tau = c.params[3];
    const double spread = std::sqrt(c.pcov(3, 3));
    return !(std::isfinite(spread) && tau > resolved_tail * spread && tau >= shortest_tail * c.params[2]);
}

void drop_tailed_unless_clearly_better(std::vector<FitCandidate>& found) {
    const auto tailed = std::find_if(found.begin(), found.end(), is_tailed);
    if (tailed == found.end() || found.size() < 2) return;
    double other_error = infinity;
    for (const FitCandidate& c : found) {
        if (!is_tailed(c)) other_error = std::min(other_error, c.error);
    }
    if (!fits_clearly_better(*tailed, other_error)) found.erase(tailed);
}

// The fewest samples a curve needs before its slopes can be smoothed and searched for boundaries:
// the smoother's shortest window for the order, plus the sample the slopes lose. A shorter curve
// (a very narrow drawn width) is integrated whole instead of failing the peak.
std::size_t shortest_boundable_curve(const SmoothingParams& sp) {
    const long shortest_window = sp.order + 2 + sp.order % 2;
    return static_cast<std::size_t>(std::max(4L, shortest_window + 1));
}

std::vector<FitCandidate> candidates(std::span<const double> x, std::span<const double> y,
                                     std::size_t peak, std::span<const std::size_t> neighbours,
                                     const model::FidParameters& settings, model::FitMode mode,
                                     std::ostream& out) {
    std::vector<FitCandidate> found;
    const auto add = [&](std::optional<FitCandidate> c) {
        if (c) found.push_back(std::move(*c));
    };
    using model::FitMode;
    if (mode == FitMode::multi || mode == FitMode::both) add(_fit_multi_gaussian(x, y, peak, neighbours, settings));
    if (mode == FitMode::single || mode == FitMode::both) {
        add(_fit_single_gaussian(x, y, peak, settings, infinity, out));
    }
    add(_fit_asymmetric_gaussian(x, y, peak, settings, infinity));
    add(_fit_tailed_gaussian(x, y, peak, settings, infinity));
    return found;
}

// The displayed curve of a multi fit: the component of interest on the fit region widened by a
// minute each side, cut to its slope boundaries (one sample more on the left).
Curve multi_component_curve(const FitCandidate& chosen, double peak_time, const model::FidParameters& settings) {
    const std::size_t c = 3 * chosen.idx_interest.value();
    const Curve full =
        numeric::extrapolate_gaussian(chosen.params[c], chosen.params[c + 1], chosen.params[c + 2], std::nullopt,
                                      chosen.x.front() - 1.0, chosen.x.back() + 1.0, extension_step);
    const Boundaries b = calculate_boundaries(full.x, full.y, nearest_sample(full.x, peak_time),
                                              smoothing_params(settings),
                                              settings.peak_boundary_derivative_sensitivity);
    const auto first = static_cast<std::ptrdiff_t>(b.left) - 1;
    const auto last = static_cast<std::ptrdiff_t>(b.right) + 1;
    return {{full.x.begin() + first, full.x.begin() + last}, {full.y.begin() + first, full.y.begin() + last}};
}

Curve single_curve(const FitCandidate& chosen) {
    const double amp = chosen.params[0], cen = chosen.params[1], wid = chosen.params[2];
    const auto [lowest, highest] =
        numeric::calculate_gaus_extension_limits(cen, wid, 1.5, extension_tail_sigma, numeric::DegenerateRange::kept);
    const std::optional<double> skew =
        chosen.params.size() >= 4 ? std::optional<double>(chosen.params[3]) : std::nullopt;
    return numeric::extrapolate_gaussian(amp, cen, wid, skew, lowest, highest, extension_step);
}

Curve tailed_curve(const FitCandidate& chosen) {
    const double amp = chosen.params[0], cen = chosen.params[1], wid = chosen.params[2], tau = chosen.params[3];
    const auto [lowest, highest] =
        numeric::calculate_gaus_extension_limits(cen, wid, 1.5, extension_tail_sigma, numeric::DegenerateRange::kept);
    Curve curve;
    curve.x = numeric::fine_grid(lowest, highest + displayed_decays * tau, extension_step);
    curve.y.reserve(curve.x.size());
    for (const double t : curve.x) curve.y.push_back(numeric::tailing_gaussian(t, amp, cen, wid, tau));
    return curve;
}

// The whole area of the tailed model and of parameter sets drawn from its covariance (tau is not
// drawn: the area does not depend on it). The tail reaches far beyond any slope boundary, where
// Simpson's rule over the bounded curve would cut it off again.
std::pair<double, std::vector<double>> tailed_area_distribution(const FitCandidate& chosen) {
    const Eigen::Vector3d mean(chosen.params[0], chosen.params[1], chosen.params[2]);
    const Eigen::MatrixXd draws = draw_positive_mvnorm(mean, chosen.pcov.topLeftCorner(3, 3), ensemble_size);
    std::vector<double> ensemble;
    ensemble.reserve(ensemble_size);
    for (Eigen::Index i = 0; i < draws.rows(); ++i) ensemble.push_back(gaussian_area(draws(i, 0), draws(i, 2)));
    return {gaussian_area(mean[0], mean[2]), std::move(ensemble)};
}

Curve area_curve(double amp, double cen, double wid, std::optional<double> alpha) {
    const double w = std::max(std::abs(wid), smallest_width);
    const auto [lowest, highest] =
        numeric::calculate_gaus_extension_limits(cen, w, 2.0, extension_tail_sigma, numeric::DegenerateRange::kept);
    return numeric::extrapolate_gaussian(amp, cen, w, alpha, lowest, highest, extension_step);
}

}  // namespace

std::optional<Segment> _clamped_segment(std::span<const double> x, std::span<const double> y, long left,
                                        long right) {
    if (x.size() != y.size()) throw ValueError("Curve times and values differ in length.");
    const long last = static_cast<long>(x.size()) - 1;
    left = std::max(left, 0L);
    right = std::min(right, last);
    if (right < left) return std::nullopt;
    left = std::max(left - 1, 0L);
    right = std::min(right + 1, last);
    const auto first = static_cast<std::size_t>(left);
    const auto count = static_cast<std::size_t>(right - left + 1);
    return Segment{x.subspan(first, count), y.subspan(first, count)};
}

double curve_area(const Curve& curve, double peak_time, const model::FidParameters& settings) {
    if (curve.x.empty()) return 0.0;
    long left = 0;
    long right = static_cast<long>(curve.x.size()) - 1;
    if (curve.x.size() >= shortest_boundable_curve(smoothing_params(settings))) {
        // Every model is bounded where its slope flattens out. Bounding single and skewed models at
        // their points of greatest curvature instead (about cen ∓ √3 wid) would drop some 8 % of
        // every such peak and make areas depend on which model won.
        const Boundaries b = calculate_boundaries(curve.x, curve.y, nearest_sample(curve.x, peak_time),
                                                  smoothing_params(settings),
                                                  settings.peak_boundary_derivative_sensitivity);
        left = static_cast<long>(b.left);
        right = static_cast<long>(b.right);
    }
    const std::optional<Segment> segment = _clamped_segment(curve.x, curve.y, left, right);
    if (!segment || segment->x.size() < 2) return 0.0;
    std::vector<double> values(segment->y.begin(), segment->y.end());
    for (double& v : values) v = std::max(v, 0.0);
    return numeric::simpson(values, segment->x);
}

std::pair<double, std::vector<double>> peak_area_distribution(
    std::span<const double> params, const Eigen::MatrixXd& covariance,
    std::optional<std::size_t> component_index, std::span<const double> reference_times,
    std::span<const double> window_x, std::size_t peak, bool multi_flag, const model::FidParameters& settings,
    std::size_t n_samples) {
    if (peak >= window_x.size()) throw ValueError("The peak position lies outside the window.");
    const double peak_time = window_x[peak];
    if (multi_flag && !component_index) throw ValueError("A multi-Gaussian fit needs its component of interest.");
    const std::size_t first = multi_flag ? 3 * *component_index : 0;
    if (params.size() < first + 3 || covariance.rows() < static_cast<Eigen::Index>(first + 3) ||
        covariance.cols() < static_cast<Eigen::Index>(first + 3)) {
        throw ValueError("The fitted parameters do not hold the component of interest.");
    }
    const Eigen::Vector3d mean(params[first], params[first + 1], params[first + 2]);
    const auto block = static_cast<Eigen::Index>(first);
    const Eigen::MatrixXd c = covariance.block(block, block, 3, 3);

    std::vector<double> ensemble;
    ensemble.reserve(n_samples);
    if (multi_flag) {
        if (reference_times.empty()) throw ValueError("The displayed curve of the peak is empty.");
        const double lowest = reference_times.front() - 1.0, highest = reference_times.back() + 1.0;
        const auto area_of = [&](double amp, double cen, double wid) {
            return curve_area(numeric::extrapolate_gaussian(amp, cen, std::max(wid, smallest_width), std::nullopt,
                                                            lowest, highest, extension_step),
                              peak_time, settings);
        };
        const double best = area_of(mean[0], mean[1], mean[2]);
        const Eigen::MatrixXd draws = draw_positive_mvnorm3(mean, c, n_samples);
        for (Eigen::Index i = 0; i < draws.rows(); ++i) {
            ensemble.push_back(area_of(draws(i, 0), draws(i, 1), draws(i, 2)));
        }
        return {best, std::move(ensemble)};
    }
    const std::optional<double> alpha = params.size() >= 4 ? std::optional<double>(params[3]) : std::nullopt;
    const double best = curve_area(area_curve(mean[0], mean[1], mean[2], alpha), peak_time, settings);
    const Eigen::MatrixXd draws = draw_positive_mvnorm(mean, c, n_samples);
    for (Eigen::Index i = 0; i < draws.rows(); ++i) {
        ensemble.push_back(
            curve_area(area_curve(draws(i, 0), draws(i, 1), draws(i, 2), alpha), peak_time, settings));
    }
    return {best, std::move(ensemble)};
}

FitCandidate choose_gaussian_model(std::span<const double> x, std::span<const double> y, std::size_t peak,
                                   std::span<const std::size_t> neighbours, const model::FidParameters& settings,
                                   model::FitMode mode, std::ostream& out) {
    numeric::clear_upper_vector_state();  // callers come from figure callbacks
    std::vector<FitCandidate> found = candidates(x, y, peak, neighbours, settings, mode, out);
    // The tailed model competes only where its tail is clearly there, so untailed peaks keep
    // their models.
    std::erase_if(found, [](const FitCandidate& c) { return is_tailed(c) && tail_unresolved(c); });
    if (found.empty()) throw Error("No valid fit found for peak at index " + std::to_string(peak));
    // A skewed fit that stayed at alpha ≈ 0 (its start) is a plain Gaussian whose alpha and centre
    // directions coincide, so its covariance is huge and its drawn areas scatter far from the peak;
    // by fitting the noise its error can still be the smallest. It wins only when nothing else fits.
    // Its stand-in is the plain Gaussian, not whatever else fitted: in mode multi that could be a
    // poor multi-Gaussian fit with many times its error.
    const auto unskewed = [](const FitCandidate& c) {
        return c.name == "asymmetric" && std::abs(c.params[3]) < unskewed_alpha;
    };
    const bool has_single = std::any_of(found.begin(), found.end(),
                                        [](const FitCandidate& c) { return c.name == "single"; });
    if (!has_single && std::any_of(found.begin(), found.end(), unskewed)) {
        if (auto single = _fit_single_gaussian(x, y, peak, settings, infinity, out)) {
            found.push_back(std::move(*single));
        }
    }
    if (found.size() > 1) {
        std::erase_if(found, unskewed);
    }
    drop_tailed_unless_clearly_better(found);
    // The first of equal errors wins: candidates come in the order multi, single, asymmetric, tailed.
    const auto chosen = std::min_element(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return a.error < b.error;
    });
    return std::move(*chosen);
}

FitGaussiansResult integrate_gaussian_model(FitCandidate model, std::span<const double> x, std::size_t peak,
                                            const model::FidParameters& settings) {
    FitGaussiansResult result;
    result.model = std::move(model);
    const FitCandidate& chosen = result.model;
    if (is_tailed(chosen)) {
        result.curve = tailed_curve(chosen);
        std::tie(result.best_fit_area, result.ensemble) = tailed_area_distribution(chosen);
        return result;
    }
    result.curve = chosen.multi_flag ? multi_component_curve(chosen, x[peak], settings) : single_curve(chosen);
    std::tie(result.best_fit_area, result.ensemble) =
        peak_area_distribution(chosen.params, chosen.pcov, chosen.idx_interest, result.curve.x, x, peak,
                               chosen.multi_flag, settings);
    return result;
}

FitGaussiansResult fit_gaussians(std::span<const double> x, std::span<const double> y, std::size_t peak,
                                 std::span<const std::size_t> neighbours, const model::FidParameters& settings,
                                 model::FitMode mode, std::ostream& out) {
    return integrate_gaussian_model(choose_gaussian_model(x, y, peak, neighbours, settings, mode, out), x, peak,
                                    settings);
}

}  // namespace elutra::fid
