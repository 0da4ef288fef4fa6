#include "analysis/gaussian_fitting.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <limits>
#include <numbers>
#include <optional>

#include "analysis/boundaries.hpp"
#include "analysis/bounded_fit.hpp"
#include "analysis/conditioning.hpp"
#include "analysis/peak_models.hpp"
#include "io/ordered_pool.hpp"
#include "io/error.hpp"
#include "numeric/curve_models.hpp"
#include "numeric/statistics.hpp"

namespace elutra::analysis {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
// A valley before a peak higher than this fraction of the peak's height is an earlier peak's tail.
constexpr double tail_level = 0.05;
// How much lower a tailing peak's residual must be than the lone Gaussian's for the peak to count as
// tailing: the extra parameter alone lowers it on a symmetric peak, by up to about 2 % at high S/N.
constexpr double tailing_gain = 1.05;

// Median time step, or the fallback when it is not a positive finite number.
double positive_step(std::span<const double> x, double fallback) {
    const double step = x.size() > 1 ? numeric::median_step(x) : fallback;
    return (std::isfinite(step) && step > 0.0) ? step : fallback;
}

struct WidthLimits {
    double w_min_abs;
    double w_max_abs;
};

WidthLimits width_limits(std::span<const double> segment_x, double dx) {
    const auto [lo, hi] = std::minmax_element(segment_x.begin(), segment_x.end());
    const double w_min_abs = std::max(1.5 * dx, 0.001);
    return {w_min_abs, std::max((*hi - *lo) / 3.0, 2.0 * w_min_abs)};
}

std::size_t closest_component(std::span<const double> parameters, double time) {
    std::size_t best = 0;
    for (std::size_t k = 1; 3 * k < parameters.size(); ++k) {
        if (std::abs(parameters[3 * k + 1] - time) < std::abs(parameters[3 * best + 1] - time)) {
            best = k;
        }
    }
    return best;
}

// Which model a fit input stands for.
enum class ModelKind { multi, single, single_on_tail, tailing };

// The best model so far: all fitted parameters, their covariance and the selected component.
struct BestModel {
    double error = infinity;
    std::vector<double> parameters;
    Eigen::MatrixXd covariance;
    std::size_t component = 0;
    ModelKind kind = ModelKind::multi;
    bool kept = false;
    std::vector<double> lower;  // the bounds the parameters were fitted within
    std::vector<double> upper;
};

class GaussianFitter {
public:
    GaussianFitter(std::span<const double> x, std::span<const double> y, std::size_t selected,
                   std::span<const std::size_t> trace_peaks, const model::PeakParameters& settings)
        : _x(x), _y(y), _selected(selected), _trace_peaks(trace_peaks), _settings(settings),
          _profile(x, y, smoothing_params(settings)), _dx_full(positive_step(x, 1.0)) {
        if (selected >= x.size()) {
            throw ValueError(fmt::format("Sample {} lies outside the trace of {} samples.", selected,
                                         x.size()));
        }
    }

    PeakFit run(std::span<const std::size_t> overlaps, bool shoulder) {
        std::vector<std::size_t> candidates(overlaps.begin(), overlaps.end());
        if (std::find(candidates.begin(), candidates.end(), _selected) == candidates.end()) {
            candidates.push_back(_selected);
        }
        std::sort(candidates.begin(), candidates.end());
        std::vector<FitInput> inputs;
        while (candidates.size() > 1) {
            inputs.push_back(multi_input(candidates));
            drop_farthest(candidates);
        }
        const std::size_t multi_count = inputs.size();
        inputs.push_back(single_input());
        inputs.push_back(tailing_input(inputs.back()));
        if (auto on_tail = single_on_tail_input(overlaps)) {
            inputs.push_back(std::move(*on_tail));
        }
        // The models do not depend on each other's outcome, so they are fitted side by side; the
        // best one is then chosen in the order a one-by-one run would meet them.
        const auto fits = io::run_in_order<std::optional<numeric::FitResult>>(
            inputs.size(), io::core_count(), [&](std::size_t k) { return fit(inputs[k]); });
        const ModelKind lone = lone_model(inputs, fits);
        const bool multi_converged = std::any_of(fits.begin(), fits.begin() + static_cast<std::ptrdiff_t>(multi_count),
                                                 [](const auto& fit) { return fit.has_value(); });
        const bool lone_allowed = !(shoulder && multi_converged);
        for (std::size_t k = 0; k < fits.size(); ++k) {
            if (fits[k] && (inputs[k].kind == ModelKind::multi || (lone_allowed && inputs[k].kind == lone))) {
                keep_if_better(inputs[k], *fits[k]);
            }
        }
        if (!_best.kept) {
            throw FitNotConverged(fmt::format(
                "No Gaussian model converged for the peak at {:.4f} min.", _x[_selected]));
        }
        return selected_component();
    }

private:
    struct FitInput;

    // The model of the selected peak alone: on an earlier peak's tail the Gaussian fitted with that
    // tail, else a tailing peak when that fits the lone Gaussian's segment 5 % better than the
    // Gaussian, else the lone Gaussian.
    static ModelKind lone_model(const std::vector<FitInput>& inputs,
                                const std::vector<std::optional<numeric::FitResult>>& fits) {
        const auto error = [&](ModelKind kind) {
            for (std::size_t k = 0; k < inputs.size(); ++k) {
                if (inputs[k].kind == kind && fits[k]) {
                    return fits[k]->rms_error;
                }
            }
            return infinity;
        };
        if (std::isfinite(error(ModelKind::single_on_tail))) {
            return ModelKind::single_on_tail;
        }
        return error(ModelKind::tailing) < error(ModelKind::single) / tailing_gain ? ModelKind::tailing : ModelKind::single;
    }

    // One model to fit: its segment, start values and bounds.
    struct FitInput {
        ModelKind kind;
        std::size_t components;
        std::span<const double> x;
        std::span<const double> y;
        std::vector<double> start;
        std::vector<double> lower;
        std::vector<double> upper;

        [[nodiscard]] bool feasible() const {
            for (std::size_t j = 0; j < start.size(); ++j) {
                if (!(lower[j] < upper[j]) || start[j] < lower[j] || start[j] > upper[j]) {
                    return false;
                }
            }
            return !x.empty();
        }
    };

    [[nodiscard]] std::optional<numeric::FitResult> fit(const FitInput& input) const {
        if (!input.feasible()) {
            // Two candidates closer than the narrowest width a component may take cannot be told
            // apart: this model is not a candidate, the ones with fewer components still are.
            return std::nullopt;
        }
        try {
            const numeric::CurveModel model = input.kind == ModelKind::single_on_tail
                                                  ? gaussian_on_tail_model(input.x.front())
                                              : input.kind == ModelKind::tailing
                                                  ? tailing_gaussian_model()
                                                  : numeric::multi_gaussian_model(input.components);
            return bounded_fit(model, input.x, input.y, input.start, input.lower, input.upper,
                               model::evaluation_budget(_settings));
        } catch (const FitNotConverged&) {
            // A model that cannot settle within the cap is simply not a candidate.
            return std::nullopt;
        }
    }

    // The single Gaussian (alone or on a tail) must beat the multi-Gaussian models by 2 % to be preferred.
    void keep_if_better(const FitInput& input, const numeric::FitResult& fit) {
        if (input.kind == ModelKind::multi && fit.rms_error < _best.error) {
            _best = {fit.rms_error, fit.parameters, fit.covariance,
                     closest_component(fit.parameters, _x[_selected]), ModelKind::multi, true, input.lower, input.upper};
        } else if (input.kind != ModelKind::multi && fit.rms_error < _best.error / 1.02) {
            _best = {fit.rms_error, fit.parameters, fit.covariance, 0, input.kind, true, input.lower, input.upper};
        }
    }

    FitInput multi_input(std::span<const std::size_t> candidates) {
        const std::size_t left = _profile.boundaries(candidates.front()).first;
        const std::size_t right = _profile.boundaries(candidates.back()).second;
        FitInput input{ModelKind::multi, candidates.size(), segment(_x, left, right), segment(_y, left, right),
                       {}, {}, {}};
        std::vector<std::size_t> by_time(candidates.begin(), candidates.end());
        std::stable_sort(by_time.begin(), by_time.end(),
                         [this](std::size_t a, std::size_t b) { return _x[a] < _x[b]; });
        const auto [w_min_abs, w_max_abs] = width_limits(input.x, positive_step(input.x, _dx_full));
        for (std::size_t k = 0; k < by_time.size(); ++k) {
            const std::size_t c = by_time[k];
            const double h0 = std::max(_y[c], 0.0);
            const double c0 = _x[c];
            const auto c_left = k > 0 ? std::optional(_x[by_time[k - 1]]) : std::nullopt;
            const auto c_right = k + 1 < by_time.size() ? std::optional(_x[by_time[k + 1]]) : std::nullopt;
            const WidthSeed w = _width_seed_and_bounds(input.x, input.y, c0, c_left, c_right, w_min_abs,
                                                       w_max_abs, smoothing_params(_settings), 0.6);
            input.start.insert(input.start.end(), {h0, c0, w.start});
            input.lower.insert(input.lower.end(), {0.0, c0 - 0.15, w.lower});
            input.upper.insert(input.upper.end(), {std::max(1.0 + _y[c], 3.0 * h0), c0 + 0.15, w.upper});
        }
        return input;
    }

    void drop_farthest(std::vector<std::size_t>& candidates) const {
        auto farthest = candidates.end();
        double distance = -1.0;
        for (auto it = candidates.begin(); it != candidates.end(); ++it) {
            const double d = std::abs(_x[*it] - _x[_selected]);
            if (*it != _selected && d > distance) {
                farthest = it;
                distance = d;
            }
        }
        candidates.erase(farthest);
    }

    FitInput single_input() const {
        const double apex = _x[_selected];
        const auto [L, R] = single_segment();
        FitInput input{ModelKind::single, 1, segment(_x, L, R), segment(_y, L, R), {}, {}, {}};
        const numeric::GaussianEstimate guess = numeric::estimate_initial_gaussian_params(
            input.x, input.y, {0, input.x.size() - 1}, closest_position(input.x, apex));
        const double dx = [&] {
            const double step = numeric::median_step(input.x);
            return std::isfinite(step) ? step : 1.0;
        }();
        const auto [w_min_abs, w_max_abs] = width_limits(input.x, dx);
        const double wid0 = std::clamp(guess.width, w_min_abs, w_max_abs);
        input.start = {std::max(guess.height, 0.0), apex, wid0};
        input.lower = {0.0, apex - 0.01, w_min_abs};
        input.upper = {std::max(1.0 + _y[_selected], 3.0 * guess.height), apex + 0.01, w_max_abs};
        return input;
    }

    // The selected peak as a tailing peak on the lone Gaussian's segment: its centre may lie up to
    // the segment's widest width before the apex, its time constant up to twice that width.
    [[nodiscard]] FitInput tailing_input(const FitInput& single) const {
        FitInput input = single;
        input.kind = ModelKind::tailing;
        const double w_max = single.upper[2];
        input.start[2] = std::clamp(0.8 * single.start[2], single.lower[2], w_max);
        input.start.push_back(0.5 * input.start[2]);
        input.lower[1] = single.start[1] - w_max;
        input.upper[0] *= 3.0;
        input.lower.push_back(0.01 * single.lower[2]);
        input.upper.push_back(2.0 * w_max);
        return input;
    }

    // The lone Gaussian with the decaying tail of the previous detected peak under it, fitted from
    // the valley between the two; absent when no earlier peak's tail lifts that valley, or when that
    // peak overlaps the selected one and is deconvolved with it. Fitted alone, the Gaussian took the
    // tail under it into its area (+5 to +7 % for a small peak 1.1 min after a large tailing one).
    [[nodiscard]] std::optional<FitInput> single_on_tail_input(std::span<const std::size_t> overlaps) const {
        const std::size_t valley = find_valleys(_y, _trace_peaks, _selected)[0];
        if (valley >= _selected) {
            return std::nullopt;
        }
        const std::size_t previous = *(std::find(_trace_peaks.begin(), _trace_peaks.end(), _selected) - 1);
        if (std::find(overlaps.begin(), overlaps.end(), previous) != overlaps.end()) {
            return std::nullopt;
        }
        const std::vector<double>& smoothed = _profile.smoothed();
        const double height = smoothed[_selected];
        const double level = smoothed[valley];
        if (!(height > 0.0) || !(level > tail_level * height)) {
            return std::nullopt;
        }
        // The tail is told by its decay before the peak: the segment reaches back from the valley as
        // far as the valley lies before the apex, but no more than halfway to the earlier peak.
        const std::size_t reach = std::min(_selected - valley, (valley - previous) / 2);
        const std::size_t left = valley - reach;
        const FitInput single = single_input();
        const std::size_t right = single_segment().second;
        FitInput input{ModelKind::single_on_tail, 1, segment(_x, left, right), segment(_y, left, right),
                       single.start, single.lower, single.upper};
        const double span = input.x.back() - input.x.front();
        const double dx = positive_step(input.x, _dx_full);
        const double start_level = std::max(smoothed[left], level);
        input.start.insert(input.start.end(), {start_level, std::max(0.5 * (_x[_selected] - _x[left]), 2.0 * dx)});
        input.lower.insert(input.lower.end(), {0.0, dx});
        input.upper.insert(input.upper.end(), {3.0 * start_level, std::max(span, 4.0 * dx)});
        return input;
    }

    // Derivative boundaries, each replaced by the valley on its side when that is closer in time.
    [[nodiscard]] PositionPair single_segment() const {
        const PositionPair derivative = _profile.boundaries(_selected);
        const std::vector<std::size_t> valleys = find_valleys(_y, _trace_peaks, _selected);
        const double apex = _x[_selected];
        auto [L, R] = derivative;
        if (valleys[0] < _selected && std::abs(_x[valleys[0]] - apex) < std::abs(_x[L] - apex)) {
            L = valleys[0];
        }
        if (_selected < valleys[1] && valleys[1] < _x.size() &&
            std::abs(_x[valleys[1]] - apex) < std::abs(_x[R] - apex)) {
            R = valleys[1];
        }
        if (!(L < R && R < _x.size())) {
            return derivative;
        }
        return {L, R};
    }

    [[nodiscard]] PeakFit selected_component() const {
        const std::size_t c = _best.component;
        PeakFit result;
        result.model_type = std::string(_best.kind == ModelKind::multi     ? multi_gaussian_label
                                        : _best.kind == ModelKind::tailing ? tailing_gaussian_label
                                                                           : single_gaussian_label);
        std::array<double, 3> unc{};
        for (std::size_t j = 0; j < 3; ++j) {
            result.params[j] = _best.parameters[3 * c + j];
            const double variance = _best.covariance(3 * c + j, 3 * c + j);
            unc[j] = std::isnan(variance) ? variance : std::sqrt(std::max(variance, 0.0));
        }
        result.uncertainties = unc;
        // In a multi-Gaussian set only the selected component's parameters are the peak's; a lone
        // model's extra parameters (a tail, a decay) shape the peak itself.
        const auto component = [this, c](const std::vector<double>& values) {
            const std::span<const double> all(values);
            return _best.kind == ModelKind::multi ? all.subspan(3 * c, 3) : all;
        };
        result.quality.residual_rms = _best.error;
        result.quality.at_bound = at_a_bound(component(_best.parameters), component(_best.lower), component(_best.upper));
        const auto [amp, cen, wid] = result.params;
        const Curve curve = component_curve();
        // A tailing peak's apex lies after its centre: the boundary search starts at the curve's top.
        const auto top = static_cast<std::size_t>(std::max_element(curve.y.begin(), curve.y.end()) - curve.y.begin());
        const auto [L, R] = derivative_boundaries(curve.x, curve.y, top, smoothing_params(_settings));
        // One extra point before the left boundary, so the shading starts on the baseline.
        const std::size_t first = L > 0 ? L - 1 : 0;
        const std::size_t last = std::min(R, curve.x.size() - 1);
        result.curve_x.assign(curve.x.begin() + static_cast<std::ptrdiff_t>(first),
                              curve.x.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        result.curve_y.assign(curve.y.begin() + static_cast<std::ptrdiff_t>(first),
                              curve.y.begin() + static_cast<std::ptrdiff_t>(last) + 1);
        // The whole component, not the trimmed curve: trimming at the derivative boundaries cut about
        // 1 % of every peak's area off its tails.
        result.area = amp * wid * std::sqrt(2.0 * std::numbers::pi);
        return result;
    }

    // The selected component on a grid of 0.001 min over its centre ± 8 widths, and its tail.
    [[nodiscard]] Curve component_curve() const {
        const std::size_t c = _best.component;
        const double amp = _best.parameters[3 * c];
        const double cen = _best.parameters[3 * c + 1];
        const double wid = _best.parameters[3 * c + 2];
        auto [x_min, x_max] =
            numeric::calculate_gaus_extension_limits(cen, wid, 2.0, extension_tail_sigma, degenerate_range);
        if (_best.kind != ModelKind::tailing) {
            return numeric::extrapolate_gaussian(amp, cen, wid, std::nullopt, x_min, x_max, 0.001);
        }
        const double tau = _best.parameters[3];
        Curve curve;
        curve.x = numeric::fine_grid(x_min, x_max + 8.0 * tau, 0.001);
        curve.y.reserve(curve.x.size());
        for (const double t : curve.x) {
            curve.y.push_back(tailing_gaussian(t, amp, cen, wid, tau));
        }
        return curve;
    }

    static std::span<const double> segment(std::span<const double> values, std::size_t left,
                                           std::size_t right) {
        if (left > right || right >= values.size()) {
            return {};
        }
        return values.subspan(left, right - left + 1);
    }

    std::span<const double> _x;
    std::span<const double> _y;
    std::size_t _selected;
    std::span<const std::size_t> _trace_peaks;
    const model::PeakParameters& _settings;
    DerivativeProfile _profile;
    double _dx_full;
    BestModel _best;
};

}  // namespace

std::optional<double> _sigma_from_curvature(std::span<const double> x, std::span<const double> y,
                                            std::size_t i, const SmoothingParams& smoothing,
                                            double eps) {
    if (i == 0 || i + 1 >= y.size() || x.size() != y.size()) {
        return std::nullopt;
    }
    const std::vector<double> ys = smooth_trace(y, smoothing);
    const double dx1 = x[i] - x[i - 1];
    const double dx2 = x[i + 1] - x[i];
    const double ypp =
        2.0 * ((ys[i + 1] - ys[i]) / (dx2 + eps) - (ys[i] - ys[i - 1]) / (dx1 + eps)) /
        (dx1 + dx2 + eps);
    const double A = std::max(ys[i], eps);
    if (!std::isfinite(ypp) || ypp >= -eps) {
        return std::nullopt;
    }
    return std::sqrt(A / (-ypp + eps));
}

WidthSeed _width_seed_and_bounds(std::span<const double> x, std::span<const double> y, double c0,
                                 std::optional<double> c_left, std::optional<double> c_right,
                                 double w_min_abs, double w_max_abs,
                                 const SmoothingParams& smoothing, double gap_gamma) {
    const std::optional<double> s = _sigma_from_curvature(x, y, closest_position(x, c0), smoothing);
    const double gap_left = c_left ? std::abs(c0 - *c_left) : infinity;
    const double gap_right = c_right ? std::abs(*c_right - c0) : infinity;
    const double cap = gap_gamma * std::min(gap_left, gap_right);
    const double hi = std::isinf(cap) ? w_max_abs : std::min(cap, w_max_abs);
    double w0 = (s && std::isfinite(*s)) ? std::min(*s, hi) : hi;
    w0 = hi < w_min_abs ? hi : std::clamp(w0, w_min_abs, hi);
    return {w0, w_min_abs, hi};
}

PeakFit fit_selected_peak(std::span<const double> x_full, std::span<const double> y_full,
                          std::size_t selected, std::span<const std::size_t> overlaps,
                          std::span<const std::size_t> trace_peaks, const model::PeakParameters& settings,
                          bool shoulder) {
    return GaussianFitter(x_full, y_full, selected, trace_peaks, settings).run(overlaps, shoulder);
}

}  // namespace elutra::analysis
