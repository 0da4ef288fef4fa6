/*
 * Bounds peaks in one sampled window and fits candidate models to one peak, each returned as a
 * FitCandidate or as none. Boundary searches read a smoothed, normalised slope (SlopeProfile) or
 * curvature of the signal. Slope boundaries set the region that each single, skewed and tailed fit
 * covers, and the span from the first to the last peak of a multi-Gaussian set. Neighbours come
 * from overlapping slope regions, or from extended bounds: each detected peak's Gaussian fit is
 * drawn as a dense curve, and that curve is bounded by slope. Work that fans out over peaks or
 * peak sets runs through io::run_in_order on every core and is read back by index.
 */
#include "fid/fitting.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <functional>
#include <numeric>
#include <string>

#include "numeric/vector_state.hpp"
#include "io/error.hpp"
#include "io/ordered_pool.hpp"
#include "numeric/curve_models.hpp"
#include "numeric/least_squares.hpp"

namespace elutra::fid {

namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// Samples in 0.025 minutes at the mean sampling step of x.
long samples_in_guard(std::span<const double> x) {
    // Needs at least two samples, and the only caller, SlopeProfile, requires three. Example:
    // times from 0 to 10 min over 1001 samples give a step of 0.01, so ceil(0.025 / 0.01) = 3
    // samples.
    const double mean_step = (x.back() - x.front()) / static_cast<double>(x.size() - 1);
    return static_cast<long>(std::ceil(0.025 / mean_step));
}

// Makes the largest magnitude 1 and puts every value in [-1, 1], so a sensitivity acts as a
// fraction of the steepest slope or curvature.
void divide_by_largest_magnitude(std::vector<double>& values) {
    double largest = 0.0;
    for (const double v : values) largest = std::max(largest, std::abs(v));
    for (double& v : values) v /= largest;  // 0 / 0 gives NaN, which no boundary test accepts
}

// Shared precondition of the public routines: equal lengths and a peak inside the window,
// otherwise ValueError.
void require_window(std::span<const double> x, std::span<const double> y, std::size_t peak) {
    if (x.size() != y.size()) throw ValueError("Times and signal differ in length.");
    if (peak >= x.size()) throw ValueError("The peak position lies outside the window.");
}

// Copies the inclusive range [first, last], so first 2 and last 5 give four values; last must lie
// inside values.
std::vector<double> region_values(std::span<const double> values, Region region) {
    return {values.begin() + static_cast<std::ptrdiff_t>(region.first),
            values.begin() + static_cast<std::ptrdiff_t>(region.last) + 1};
}

// A fit converted to the stored candidate form.
FitCandidate candidate(std::string name, std::vector<double> region_x, const numeric::FitResult& fit) {
    // idx_interest stays empty; the multi-Gaussian routine sets it and multi_flag after building
    // its candidate.
    FitCandidate c;
    c.name = std::move(name);
    c.x = std::move(region_x);
    c.y = fit.fitted;
    c.params = fit.parameters;
    c.pcov = fit.covariance;
    c.error = fit.rms_error;
    c.multi_flag = false;
    return c;
}

// One lower and one upper bound per start parameter, in the start's order, plus the evaluation
// budget.
numeric::FitOptions bounded(numeric::FitMethod method, std::vector<double> lower,
                            std::vector<double> upper, std::size_t budget) {
    numeric::FitOptions options;
    options.method = method;
    options.lower = std::move(lower);
    options.upper = std::move(upper);
    options.max_evaluations = budget;
    return options;
}

// The normalised, smoothed slopes that a slope boundary search reads. They depend only on the
// data, so a routine that bounds several peaks of one window builds them once.
class SlopeProfile {
public:
    // Smooths y, differentiates forward, scales the slopes to [-1, 1] and smooths them again, with
    // a window longer than n - 1 cut to n - 2. The guard is three times samples_in_guard, so nine
    // samples at a 0.01-minute step.
    SlopeProfile(std::span<const double> x, std::span<const double> y, const SmoothingParams& sp) {
        if (x.size() < 3) throw ValueError("Too few samples to bound a peak.");
        const long n = static_cast<long>(x.size());
        std::vector<double> slopes =
            numeric::forward_derivative(x, numeric::smoother(y, sp.window, sp.order, smoothing_window));
        divide_by_largest_magnitude(slopes);
        _vs = numeric::smoother(slopes, sp.window > n - 1 ? n - 2 : sp.window, sp.order, smoothing_window);
        _guard = 3 * samples_in_guard(x);
        _n = x.size();
    }

    // Scans outward from the edges of the guard band: leftward for the first slope below pk_sns,
    // rightward for the first above -pk_sns, where the flanks flatten. Example, peak 100 and guard
    // 9: the left scan starts at 90 and, meeting vs[72] first, sets left 73; the right scan starts
    // at 109 and, meeting vs[130], sets right 129. A side that finds nothing, or has no room to
    // start, keeps its default.
    [[nodiscard]] Boundaries boundaries(std::size_t peak, double pk_sns) const {
        const long k = static_cast<long>(peak);
        const long count = static_cast<long>(_vs.size());
        Boundaries b{1, _n - 1};
        for (long i = std::min(k - _guard, count) - 1; i >= 0; --i) {
            if (_vs[static_cast<std::size_t>(i)] < pk_sns) {
                b.left = static_cast<std::size_t>(i + 1);
                break;
            }
        }
        for (long i = std::max(k + _guard, 0L); i < count; ++i) {
            if (_vs[static_cast<std::size_t>(i)] > -pk_sns) {
                // The clamp keeps right at 0 when the first slope examined is index 0.
                b.right = static_cast<std::size_t>(i - 1 < 0 ? 0 : i - 1);
                break;
            }
        }
        return b;
    }

private:
    std::vector<double> _vs;
    long _guard = 0;
    std::size_t _n = 0;
};

// The region a lone peak's fit covers, from the run's smoothing and sensitivity.
Region slope_region(std::span<const double> x, std::span<const double> y, std::size_t peak,
                    const model::FidParameters& settings) {
    const Boundaries b =
        calculate_boundaries(x, y, peak, smoothing_params(settings), settings.peak_boundary_derivative_sensitivity);
    return {b.left, b.right};
}

}  // namespace

std::size_t nearest_sample(std::span<const double> x, double t) {
    if (x.empty()) throw ValueError("Cannot search an empty curve.");
    // A scan, not a binary search: an export's times are not checked to be ascending.
    std::size_t best = 0;
    for (std::size_t i = 1; i < x.size(); ++i) {
        if (std::abs(x[i] - t) < std::abs(x[best] - t)) best = i;
    }
    return best;
}

// The run's smoothing_factor becomes the polynomial order.
SmoothingParams smoothing_params(const model::FidParameters& settings) {
    return {settings.smoothing_window, settings.smoothing_factor};
}

Boundaries calculate_boundaries(std::span<const double> x, std::span<const double> y, std::size_t peak,
                                const SmoothingParams& sp, double pk_sns) {
    require_window(x, y, peak);
    // Builds a new profile for each call; routines that bound several peaks of one window build
    // one SlopeProfile and query it instead.
    return SlopeProfile(x, y, sp).boundaries(peak, pk_sns);
}

Boundaries calculate_boundaries_acceleration(std::span<const double> x, std::span<const double> y,
                                             std::size_t peak, const SmoothingParams& sp, double) {
    require_window(x, y, peak);
    if (x.size() < 4) throw ValueError("Too few samples to bound a peak by curvature.");
    const long n = static_cast<long>(x.size());
    const std::vector<double> slopes =
        numeric::forward_derivative(x, numeric::smoother(y, sp.window, sp.order, smoothing_window));
    // The first n - 1 times are paired with the slopes; four samples keep the window clamp below,
    // min(window, n - 3), at 1 or more.
    std::vector<double> curvature = numeric::forward_derivative(x.first(x.size() - 1), slopes);
    divide_by_largest_magnitude(curvature);
    const std::vector<double> cs = numeric::smoother(curvature, std::min(sp.window, n - 3), sp.order, smoothing_window);

    // std::max_element returns the first of equal maxima, so ties resolve leftward; the range must
    // be non-empty, which the checks below ensure.
    const auto first_largest = [&](std::size_t from, std::size_t to) {  // [from, to)
        return static_cast<std::size_t>(std::max_element(cs.begin() + static_cast<std::ptrdiff_t>(from),
                                                         cs.begin() + static_cast<std::ptrdiff_t>(to)) -
                                        cs.begin());
    };
    Boundaries b{1, static_cast<std::size_t>(n - 1)};
    // The left search covers curvature before the peak and the right one runs from the peak to the
    // end. A peak at 0 keeps left 1, and a peak at or past the last curvature index keeps right n
    // - 1.
    const std::size_t left_end = std::min(peak, cs.size());
    if (left_end > 0) b.left = first_largest(0, left_end);
    if (peak < cs.size()) b.right = first_largest(peak, cs.size());
    return b;
}

std::vector<std::pair<double, double>> peak_extended_bounds(std::span<const double> x,
                                                            std::span<const double> y,
                                                            const numeric::Peaks& peaks,
                                                            const model::FidParameters& settings) {
    numeric::clear_upper_vector_state();  // callers come from figure callbacks
    const numeric::CurveModel model = numeric::gaussian_model();
    // Each peak's extent is fitted on its own, so the peaks are spread over the cores.
    return io::run_in_order<std::pair<double, double>>(
        peaks.size(), io::core_count(), [&](std::size_t i) {
            // Fits the whole window rather than a region, starting from the estimate between the
            // peak's detected bases; if the 100-fold budget also runs out, the error propagates.
            const std::size_t p = peaks.positions[i];
            const GaussianEstimate e =
                numeric::estimate_initial_gaussian_params(x, y, {peaks.left_bases[i], peaks.right_bases[i]}, p);
            const std::vector<double> start{e.height, e.centre, e.width};
            numeric::FitOptions options;
            options.method = numeric::FitMethod::lm;
            options.max_evaluations = model::evaluation_budget(settings);
            numeric::FitResult fit;
            try {
                fit = numeric::curve_fit(model, x, y, start, options);
            } catch (const FitNotConverged&) {
                options.max_evaluations = 100 * model::evaluation_budget(settings);
                fit = numeric::curve_fit(model, x, y, start, options);
            }
            // The width is used by magnitude, since the unbounded Levenberg–Marquardt fit may end
            // with either sign.
            const double amp = fit.parameters[0], cen = fit.parameters[1], wid = std::abs(fit.parameters[2]);
            const auto [lowest, highest] = numeric::calculate_gaus_extension_limits(
                cen, wid, 3.0, extension_tail_sigma, numeric::DegenerateRange::kept);
            // Draws a dense curve two minutes past the extension limits on each side; limits of 4
            // and 6 minutes give about 60000 samples from 2 to 8 at extension_step.
            const Curve curve = numeric::extrapolate_gaussian(amp, cen, wid, std::nullopt, lowest - 2.0, highest + 2.0,
                                                              extension_step);
            // The synthetic curve is bounded at the sample nearest the real apex time, and the
            // bounds come back as times, so peaks compare in minutes.
            const Boundaries b =
                calculate_boundaries(curve.x, curve.y, nearest_sample(curve.x, x[p]), smoothing_params(settings),
                                     settings.peak_boundary_derivative_sensitivity);
            return std::pair{curve.x[b.left], curve.x[b.right]};
        });
}

std::vector<std::size_t> overlapping_peaks(const numeric::Peaks& peaks,
                                           std::span<const std::pair<double, double>> bounds,
                                           std::size_t peak) {
    if (bounds.size() != peaks.size()) throw ValueError("One pair of bounds per detected peak is needed.");
    const auto q = std::find(peaks.positions.begin(), peaks.positions.end(), peak);
    if (q == peaks.positions.end()) throw ValueError("The peak of interest is not a detected peak.");
    // Bounds are matched to peaks by index; with a duplicated position, the first match is used.
    const auto& own = bounds[static_cast<std::size_t>(q - peaks.positions.begin())];
    std::vector<std::size_t> neighbours;
    for (std::size_t i = 0; i < peaks.size(); ++i) {
        const std::size_t p = peaks.positions[i];
        // Comparisons are strict: with own (4.0, 5.0), an earlier peak bounded (3.2, 4.1) counts
        // and one bounded (3.0, 4.0) does not. The peak itself matches neither branch and is left
        // out.
        if ((p < peak && bounds[i].second > own.first) || (p > peak && bounds[i].first < own.second)) {
            neighbours.push_back(p);
        }
    }
    return neighbours;
}

std::vector<std::size_t> find_peak_neighborhood_boundaries(std::span<const double> x,
                                                           std::span<const double> y,
                                                           const numeric::Peaks& peaks, std::size_t peak,
                                                           std::size_t, const model::FidParameters& settings) {
    return overlapping_peaks(peaks, peak_extended_bounds(x, y, peaks, settings), peak);
}

std::optional<FitCandidate> _fit_multi_gaussian(std::span<const double> x, std::span<const double> y,
                                                std::size_t peak, std::span<const std::size_t> neighbours,
                                                const model::FidParameters& settings) {
    require_window(x, y, peak);
    // The peak joins its neighbours, sorted and without duplicates; fewer than two distinct
    // positions leave nothing to fit.
    std::vector<std::size_t> set(neighbours.begin(), neighbours.end());
    set.push_back(peak);
    std::sort(set.begin(), set.end());
    set.erase(std::unique(set.begin(), set.end()), set.end());
    if (set.size() < 2) return std::nullopt;

    // One model per peak set, from all peaks down to the peak and its nearest neighbour.
    struct SetModel {
        std::vector<double> rx, ry, start;
        numeric::FitOptions options;
        std::size_t components = 0;
    };
    std::vector<SetModel> models;
    // One profile serves every boundary query of the loop.
    const SlopeProfile profile(x, y, smoothing_params(settings));
    // Example: set {40, 55, 70} with peak 55 at 5.5 min, 40 at 4.0 and 70 at 7.2 gives models for
    // all three, then for {40, 55}, and stops at {55}. There is one model fewer than the starting
    // set size, largest first.
    while (set.size() > 1) {
        const Region region{profile.boundaries(set.front(), settings.peak_boundary_derivative_sensitivity).left,
                            profile.boundaries(set.back(), settings.peak_boundary_derivative_sensitivity).right};
        std::vector<double> start, lower, upper;
        for (const std::size_t q : set) {
            const GaussianEstimate e = numeric::estimate_initial_gaussian_params(x, y, region, q);
            start.insert(start.end(), {e.height, e.centre, e.width});
            // Per component: amplitude from 0.1 times to 1 more than the sample height, centre
            // within 0.15 min of the sample time, and width from 0.1 below the estimate (not under
            // 0) to 0.5 above it.
            lower.insert(lower.end(), {0.1 * y[q], x[q] - 0.15, std::max(e.width - 0.1, 0.0)});
            upper.insert(upper.end(), {1.0 + y[q], x[q] + 0.15, 0.5 + e.width});
        }
        models.push_back({region_values(x, region), region_values(y, region), std::move(start),
                          bounded(numeric::FitMethod::dogbox, std::move(lower), std::move(upper),
                                  model::evaluation_budget(settings)),
                          set.size()});
        // std::max_element keeps the first of equal distances, so of two peaks equally far, the
        // earlier one in the set is dropped.
        const auto farthest = std::max_element(set.begin(), set.end(), [&](std::size_t a, std::size_t b) {
            return std::abs(x[a] - x[peak]) < std::abs(x[b] - x[peak]);
        });
        set.erase(farthest);
    }

    // The sets are fitted side by side; the best is chosen in set order, the first of equal errors.
    const auto fits = io::run_in_order<std::optional<numeric::FitResult>>(
        models.size(), io::core_count(),
        [&](std::size_t k) -> std::optional<numeric::FitResult> {
            const SetModel& m = models[k];
            try {
                return numeric::curve_fit(numeric::multi_gaussian_model(m.components), m.rx, m.ry, m.start,
                                          m.options);
            } catch (const FitNotConverged&) {
                return std::nullopt;  // not fitted within the budget; smaller sets may still be
            }
        });
    std::optional<FitCandidate> best;
    double best_error = infinity;
    for (std::size_t k = 0; k < fits.size(); ++k) {
        // Strict less-than keeps the earlier, larger set on equal errors, and a NaN error never
        // wins.
        if (!fits[k] || !(fits[k]->rms_error < best_error)) continue;
        best_error = fits[k]->rms_error;
        best = candidate("multi", models[k].rx, *fits[k]);
        best->multi_flag = true;
        best->idx_interest = nearest_component(fits[k]->parameters, x[peak]);
    }
    return best;
}

// Centres sit at 3c + 1 of each triple; fewer than two triples, empty params included, give 0.
// Example: centres 4.0, 5.4, 5.7 and time 5.5 give distances 1.5, 0.1 and 0.2, so component 1.
std::size_t nearest_component(std::span<const double> params, double time) {
    std::size_t best = 0;
    for (std::size_t c = 1; 3 * c + 1 < params.size(); ++c) {
        if (std::abs(params[3 * c + 1] - time) < std::abs(params[3 * best + 1] - time)) best = c;
    }
    return best;
}

std::size_t label_component(std::span<const double> params, std::span<const double> label_times, std::size_t own) {
    if (own >= label_times.size()) throw ValueError("The label of interest is not among the labels.");
    struct Claim {
        double distance;
        std::size_t label;
        std::size_t component;
    };
    std::vector<Claim> claims;
    // Every component–label pair is a claim; the stable sort keeps component order, then label
    // order, among equal distances.
    for (std::size_t c = 0; 3 * c + 1 < params.size(); ++c) {
        for (std::size_t j = 0; j < label_times.size(); ++j) {
            claims.push_back({std::abs(params[3 * c + 1] - label_times[j]), j, c});
        }
    }
    std::stable_sort(claims.begin(), claims.end(),
                     [](const Claim& a, const Claim& b) { return a.distance < b.distance; });
    std::vector<bool> label_served(label_times.size(), false);
    std::vector<bool> component_taken(params.size() / 3, false);
    // The closest free pair is taken first, and the search ends at label own. Example: components
    // at 5.0 and 5.3, own label 0 at 5.2 and label 1 at 5.3. Label 1 takes component 1, label 0's
    // claim on it is skipped, and label 0 gets component 0, where nearest_component would give 1.
    for (const Claim& claim : claims) {
        if (label_served[claim.label] || component_taken[claim.component]) continue;
        if (claim.label == own) return claim.component;
        label_served[claim.label] = true;
        component_taken[claim.component] = true;
    }
    // Reached only when every component was taken before label own.
    return nearest_component(params, label_times[own]);
}

std::vector<std::size_t> peaks_sharing_fit_region(std::span<const double> x, std::span<const double> y,
                                                  std::span<const std::size_t> positions, std::size_t peak,
                                                  const model::FidParameters& settings) {
    require_window(x, y, peak);
    const SlopeProfile profile(x, y, smoothing_params(settings));
    const double pk_sns = settings.peak_boundary_derivative_sensitivity;
    const Boundaries own = profile.boundaries(peak, pk_sns);
    std::vector<std::size_t> sharing;
    for (const std::size_t p : positions) {
        const Boundaries other = profile.boundaries(p, pk_sns);
        // Overlap is inclusive: own [120, 160] and another peak's [150, 210] share, because 150 ≤
        // 160 and 120 ≤ 210. A duplicated position is kept twice.
        if (p == peak || (other.left <= own.right && own.left <= other.right)) sharing.push_back(p);
    }
    // The peak is included even when it is absent from positions.
    if (std::find(sharing.begin(), sharing.end(), peak) == sharing.end()) sharing.push_back(peak);
    std::sort(sharing.begin(), sharing.end());
    return sharing;
}

std::optional<FitCandidate> _fit_single_gaussian(std::span<const double> x, std::span<const double> y,
                                                 std::size_t peak, const model::FidParameters& settings,
                                                 double error_to_beat, std::ostream& out) {
    require_window(x, y, peak);
    const Region region = slope_region(x, y, peak, settings);
    const GaussianEstimate e = numeric::estimate_initial_gaussian_params(x, y, region, peak);
    const double apex = y[peak], apex_time = x[peak];
    const std::vector<double> rx = region_values(x, region), ry = region_values(y, region);
    const std::vector<double> start{e.height, e.centre, e.width};
    // Bounds follow the sampled apex, not the estimate: an apex of 2.0 at 5.0 min allows
    // amplitudes in [1.8, 3.0], centres in [4.9, 5.1], and widths from half to one and a half
    // times the estimate.
    numeric::FitOptions options =
        bounded(numeric::FitMethod::dogbox, {0.9 * apex, apex_time - 0.1, 0.5 * e.width},
                {1.0 + apex, apex_time + 0.1, 1.5 * e.width}, model::evaluation_budget(settings));
    numeric::FitResult fit;
    try {
        fit = numeric::curve_fit(numeric::gaussian_model(), rx, ry, start, options);
    } catch (const FitNotConverged&) {
        options.max_evaluations = 1000 * model::evaluation_budget(settings);
        try {
            fit = numeric::curve_fit(numeric::gaussian_model(), rx, ry, start, options);
        } catch (const FitNotConverged&) {
            out << "Error: Optimal parameters could not be found even after increasing iterations.\n";
            return std::nullopt;
        }
    }
    // The negated comparison also rejects a NaN error, and an error equal to error_to_beat is not
    // accepted.
    if (!(fit.rms_error < error_to_beat)) return std::nullopt;
    return candidate("single", rx, fit);
}

namespace {

// Start and bounds of the fourth parameter of a shaped Gaussian, from the estimated width.
struct ShapeRange {
    double start;
    double lower;
    double upper;
};

struct ShapedModel {
    std::string name;
    numeric::CurveModel model;
    // Maps the floored estimated width to the shape parameter's start and bounds.
    std::function<ShapeRange(double wid)> shape_range;
};

// A four-parameter model (amp, cen, width, shape) fitted over the peak's slope boundaries from
// the peak's estimate, by trf within the budget.
std::optional<FitCandidate> fit_shaped_gaussian(std::span<const double> x, std::span<const double> y,
                                                std::size_t peak, const model::FidParameters& settings,
                                                double error_to_beat, const ShapedModel& shaped) {
    require_window(x, y, peak);
    const Region region = slope_region(x, y, peak, settings);
    const GaussianEstimate e = numeric::estimate_initial_gaussian_params(x, y, region, peak);
    // The floors keep each start at or above its lower bound of 1e-05, and keep 10·amp and 10·wid
    // above the lower bounds. An estimated height of 0 becomes 1e-05, with an upper bound of
    // 1e-04.
    const double amp = std::max(e.height, 1e-05), wid = std::max(e.width, 1e-05);
    const std::vector<double> rx = region_values(x, region), ry = region_values(y, region);
    const auto [shape_start, shape_lower, shape_upper] = shaped.shape_range(wid);
    const std::vector<double> start{amp, e.centre, wid, shape_start};
    // Makes one trf attempt, with the centre held within 0.1 min of the estimated centre rather
    // than the apex time; an exhausted budget gives none.
    try {
        const numeric::FitResult fit = numeric::curve_fit(
            shaped.model, rx, ry, start,
            bounded(numeric::FitMethod::trf, {1e-05, e.centre - 0.1, 1e-05, shape_lower},
                    {10.0 * amp, e.centre + 0.1, 10.0 * wid, shape_upper}, model::evaluation_budget(settings)));
        if (!(fit.rms_error < error_to_beat)) return std::nullopt;
        return candidate(shaped.name, rx, fit);
    } catch (const FitNotConverged&) {
        return std::nullopt;
    }
}

}  // namespace

std::optional<FitCandidate> _fit_asymmetric_gaussian(std::span<const double> x,
                                                     std::span<const double> y, std::size_t peak,
                                                     const model::FidParameters& settings, double error_to_beat) {
    // The skew starts at 0 and stays within [-10, 10], whatever the width.
    const ShapedModel skewed{"asymmetric", numeric::skewed_gaussian_model(),
                             [](double) { return ShapeRange{0.0, -10.0, 10.0}; }};
    return fit_shaped_gaussian(x, y, peak, settings, error_to_beat, skewed);
}

std::optional<FitCandidate> _fit_tailed_gaussian(std::span<const double> x, std::span<const double> y,
                                                 std::size_t peak, const model::FidParameters& settings,
                                                 double error_to_beat) {
    // tau from a hundredth of the width (no tail at all) to ten widths.
    const ShapedModel tailed{"tailed", numeric::tailing_gaussian_model(),
                             [](double wid) { return ShapeRange{0.5 * wid, 0.01 * wid, 10.0 * wid}; }};
    // With an estimated width of 0.2 min, tau starts at 0.1 and is bounded to [0.002, 2.0].
    return fit_shaped_gaussian(x, y, peak, settings, error_to_beat, tailed);
}

}  // namespace elutra::fid
