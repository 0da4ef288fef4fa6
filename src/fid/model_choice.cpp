#include "fid/model_choice.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "numeric/vector_state.hpp"
#include "io/error.hpp"
#include "numeric/simpson.hpp"

namespace elutra::fid {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double smallest_width = 1e-06;
// |alpha| below which a skewed fit counts as not skewed at all (it starts at 0).
constexpr double unskewed_alpha = 1e-3;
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
    // The first of equal errors wins: candidates come in the order multi, single, asymmetric.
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
