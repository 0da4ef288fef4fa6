/*
 * Decides which detected peaks must be fitted together with a selected peak, and over what time
 * span. After the trace is checked and the selection is resolved to a sample, ExtentFinder gives
 * each peak a time extent: a single-Gaussian fit on a window around it, cut at the derivative
 * boundaries of the fitted curve. Each peak is fitted at most once, because the result is cached
 * by sample index. find_neighborhood sorts the peaks by time and walks outward from the selected
 * one while neighbouring extents overlap, stopping at the cap. It returns the union of the
 * included extents and the other included peaks. Skips and fallbacks are reported to the
 * diagnostics.
 */
#include "analysis/neighborhood.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <map>
#include <optional>

#include "analysis/bounded_fit.hpp"
#include "io/error.hpp"
#include "numeric/curve_models.hpp"
#include "numeric/statistics.hpp"

namespace elutra::analysis {
namespace {

// The empty check comes last because an empty x passes the other three checks. find_neighborhood
// relies on it, since later code takes size() - 1.
void validate_trace(std::span<const double> x, std::span<const double> y) {
    if (x.size() != y.size()) {
        throw ValueError(fmt::format("Length mismatch: x={} y={}", x.size(), y.size()));
    }
    if (!std::all_of(x.begin(), x.end(), [](double t) { return std::isfinite(t); })) {
        throw ValueError("x has non-finite");
    }
    // adjacent_find with greater<> finds the first pair where x[i] > x[i+1], so repeated equal
    // times are accepted.
    if (std::adjacent_find(x.begin(), x.end(), std::greater<>()) != x.end()) {
        throw ValueError("x must be sorted/non-decreasing");
    }
    if (x.empty()) {
        throw ValueError("The trace has no samples.");
    }
}

// Gives each detected peak an extent from a quick single-Gaussian fit, at most once per search.
class ExtentFinder {
public:
    // Holds only spans and references, so the trace, peaks, valleys, settings and diagnostics must
    // outlive the finder. With a single sample there is no step to take a median of, so 0.01 is
    // used instead.
    ExtentFinder(std::span<const double> x, std::span<const double> y, const numeric::Peaks& peaks,
                 std::span<const std::size_t> valleys, const model::PeakParameters& settings,
                 const Diagnostics& diagnostics)
        : _x(x), _y(y), _peaks(peaks), _valleys(valleys), _settings(settings), _diag(diagnostics),
          _dx_med(x.size() > 1 ? numeric::median_step(x) : 0.01) {}

    [[nodiscard]] double dx_med() const { return _dx_med; }

    // find is followed by assignment rather than operator[] alone, so a fit runs only on a miss.
    // The neighbourhood walk asks for the same peak twice (as order[i], then as order[i-1] in the
    // next turn), and this keeps that to one fit.
    TimeRange extent(std::size_t p) {
        const auto cached = _cache.find(p);
        if (cached != _cache.end()) {
            return cached->second;
        }
        return _cache[p] = fit_extent(p);
    }

    [[nodiscard]] TimeRange narrow(std::size_t p) const {
        // The half width is five median steps, but never below 0.001. For example, a step of 0.002
        // gives x[p] ± 0.01.
        const double hw = std::max(5.0 * _dx_med, 0.001);
        return {_x[p] - hw, _x[p] + hw};
    }

private:
    // Never wraps, because validate_trace has rejected an empty x before any finder is built.
    [[nodiscard]] std::size_t last() const { return _x.size() - 1; }

    // Every failure path falls back to narrow(p): a sample that is not a detected peak, a window
    // under three samples or all zeros, and a fit that failed twice. The width is floored at 1e-06
    // before the boundaries are taken.
    TimeRange fit_extent(std::size_t p) {
        const auto& positions = _peaks.positions;
        const auto found = std::find(positions.begin(), positions.end(), p);
        if (found == positions.end()) {
            _diag._dbg({{"skip_peak_no_ppos", 1},
                        {"p", p},
                        {"exc", fmt::format("{} is not among the detected peaks", p)}});
            return narrow(p);
        }
        // The peak's index within positions selects its prominence bases, which are parallel to
        // positions.
        const auto [left, right] = search_window(p, static_cast<std::size_t>(found - positions.begin()));
        const std::span<const double> xw = _x.subspan(left, right - left + 1);
        const std::span<const double> yw = _y.subspan(left, right - left + 1);
        // A window of fewer than three samples cannot determine three Gaussian parameters, and an
        // all-zero window has no peak to fit.
        if (xw.size() < 3 || std::all_of(yw.begin(), yw.end(), [](double v) { return v == 0.0; })) {
            _diag._dbg({{"skip_peak_tiny_or_flat", 1}, {"p", p}, {"xw_n", xw.size()}});
            return narrow(p);
        }
        const auto fit = fit_window(p, xw, yw);
        if (!fit) {
            return narrow(p);
        }
        return extent_of_fit(p, (*fit)[0], (*fit)[1], std::max((*fit)[2], 1e-06));
    }

    // Prominence bases tightened to the nearest valleys, then to six estimated deviations.
    PositionPair search_window(std::size_t p, std::size_t place) const {
        std::size_t left = 0;
        std::size_t right = 0;
        if (place < _peaks.left_bases.size() && place < _peaks.right_bases.size()) {
            left = _peaks.left_bases[place];
            right = _peaks.right_bases[place];
        } else {
            // Without bases, the window falls back to five samples either side, clamped to the
            // trace.
            left = p >= 5 ? p - 5 : 0;
            right = std::min(p + 5, last());
            _diag._dbg({{"bases_missing", 1},
                        {"p", p},
                        {"l_lim", left},
                        {"r_lim", right},
                        {"exc", "the peak has no prominence bases"}});
        }
        // Each valley below p raises left to it and each valley above p lowers right to it, so the
        // window ends at the nearest valley on each side. A valley at p itself is ignored.
        for (const std::size_t v : _valleys) {
            if (v < p) {
                left = std::max(left, v);
            } else if (v > p) {
                right = std::min(right, v);
            }
        }
        // The deviation is estimated as a twentieth of the window's time span, and at least three
        // steps. For example, a span of 1.0 min with a step of 0.01 gives sig_est 0.05 and
        // max_span about 30 samples, so the window is at most p ± 30.
        const double sig_est = std::max((_x[right] - _x[left]) / 20.0, 3.0 * _dx_med);
        const double max_span = std::ceil(6.0 * sig_est / _dx_med);
        const auto ip = static_cast<double>(p);
        // The 0.0 term keeps a negative ip - max_span from being cast to size_t.
        left = static_cast<std::size_t>(std::max({ip - max_span, static_cast<double>(left), 0.0}));
        right = static_cast<std::size_t>(
            std::min({ip + max_span, static_cast<double>(right), static_cast<double>(last())}));
        // A window of more than 1000 samples is replaced outright by p ± 200, ignoring the bases
        // and valleys.
        if (right > left && right - left > 1000) {
            _diag._dbg({{"clamp_huge_window", 1}, {"p", p}, {"span", right - left}});
            left = p >= 200 ? p - 200 : 0;
            right = std::min(p + 200, last());
        }
        return {left, right};
    }

    // Fitted (amp, cen, wid), retried once with five times the evaluations; absent when both fail.
    std::optional<std::vector<double>> fit_window(std::size_t p, std::span<const double> xw,
                                                  std::span<const double> yw) const {
        const auto [lo, hi] = std::minmax_element(xw.begin(), xw.end());
        numeric::GaussianEstimate guess;
        try {
            // The apex hint is the window sample nearest the peak's time.
            guess = numeric::estimate_initial_gaussian_params(xw, yw, {0, xw.size() - 1},
                                                              closest_position(xw, _x[p]));
            guess.width = std::max(guess.width, 1e-06);
        } catch (const std::exception& error) {
            // If estimation throws, the start is the sample's height and time, with a width of a
            // sixth of the window. A window 0.6 min wide gives a width of 0.1.
            guess = {_y[p], _x[p], std::max((*hi - *lo) / 6.0, 1e-06)};
            _diag._dbg({{"init_guess_fallback", 1},
                        {"p", p},
                        {"exc", error.what()},
                        {"height", guess.height},
                        {"mean", guess.centre},
                        {"stddev", guess.width}});
        }
        const std::vector<double> start{guess.height, guess.centre, guess.width};
        // The amplitude is kept non-negative, the centre inside the window, and the width between
        // one median step and half the window.
        const std::vector<double> lower{0.0, *lo, _dx_med};
        const std::vector<double> upper{INFINITY, *hi, (*hi - *lo) / 2.0};
        const std::size_t budget = model::evaluation_budget(_settings);
        const auto model = numeric::gaussian_model();
        std::string e1;
        try {
            return bounded_fit(model, xw, yw, start, lower, upper, budget).parameters;
        } catch (const std::exception& error) {
            // The first error is kept so that the final error record can show both attempts.
            e1 = error.what();
        }
        try {
            auto parameters = bounded_fit(model, xw, yw, start, lower, upper, 5 * budget).parameters;
            _diag._dbg({{"refit_success", 1}, {"p", p}});
            return parameters;
        } catch (const std::exception& error) {
            _diag._err({{"skip_peak_fit_fail", 1},
                        {"p", p},
                        {"e1", e1},
                        {"e2", error.what()},
                        {"xw_n", xw.size()}});
        }
        return std::nullopt;
    }

    // The derivative boundaries of the fitted Gaussian on a 0.01-minute grid over cen ± 4 wid.
    TimeRange extent_of_fit(std::size_t p, double amp, double cen, double wid) const {
        const auto [x_min, x_max] =
            numeric::calculate_gaus_extension_limits(cen, wid, 1.0, extension_tail_sigma, degenerate_range);
        const Curve curve = numeric::extrapolate_gaussian(amp, cen, wid, std::nullopt, x_min, x_max, 0.01);
        _diag._dbg({{"peak_index", p},
                    {"cen", cen},
                    {"wid", wid},
                    {"x_min", x_min},
                    {"x_max", x_max},
                    {"ext_n", curve.x.size()}});
        try {
            // The derivative search starts on the grid point nearest the fitted centre.
            const std::size_t apex = closest_position(curve.x, cen);
            auto [L, R] = derivative_boundaries(curve.x, curve.y, apex, smoothing_params(_settings));
            const std::size_t end = curve.x.size() - 1;
            // Indices are clamped to the curve. If the boundaries collapse or cross, five grid
            // points either side of the apex are taken, which is ±0.05 min on this 0.01 grid.
            L = std::min(L, end);
            R = std::min(R, end);
            if (L >= R) {
                L = apex >= 5 ? apex - 5 : 0;
                R = std::min(apex + 5, end);
            }
            return {curve.x[L], curve.x[R]};
        } catch (const std::exception& error) {
            _diag._err({{"err", "calc_boundaries_failed"},
                        {"p", p},
                        {"exc", error.what()},
                        {"ext_n", curve.x.size()},
                        {"cen", cen},
                        {"wid", wid}});
            // If the boundary search throws, the half width is 5% of the extension span but at
            // least five steps. For example, a span of 2.0 min with a step of 0.01 gives cen ±
            // 0.1.
            const double step = curve.x.size() < 2 ? _dx_med : numeric::median_step(curve.x);
            const double half = std::max((x_max - x_min) * 0.05, 5.0 * step);
            return {cen - half, cen + half};
        }
    }

    std::span<const double> _x;
    std::span<const double> _y;
    const numeric::Peaks& _peaks;
    std::span<const std::size_t> _valleys;
    const model::PeakParameters& _settings;
    const Diagnostics& _diag;
    double _dx_med;
    // Keyed by sample index, and grows for every peak whose extent is asked for during one search.
    std::map<std::size_t, TimeRange> _cache;
};

// A small selected position that is not itself a detected peak is read as a place in the peak list.
// A click on a detected peak always means that peak: read as a list place, a click at sample 250
// among 300 detected peaks would fit some other peak.
std::size_t resolve_peak_of_interest(std::size_t v, const numeric::Peaks& peaks, std::size_t n,
                                     const Diagnostics& diagnostics) {
    const auto& positions = peaks.positions;
    const bool is_detected = std::find(positions.begin(), positions.end(), v) != positions.end();
    // Remapping happens only for a non-peak that is a valid list place whose target lies within
    // the trace. For example, with positions {120, 340, 560}, v = 1 becomes 340, while v = 340
    // stays 340.
    if (!is_detected && v < positions.size() && positions[v] < n) {
        diagnostics._dbg({{"peak_idx_remapped", 1}, {"new_peak_idx", positions[v]}});
        v = positions[v];
    }
    // n ≥ 1 is guaranteed because find_neighborhood validates the trace before calling this, so n
    // - 1 cannot wrap.
    return std::min(v, n - 1);
}

}  // namespace

bool extents_overlap(TimeRange a, TimeRange b) {
    const auto [a_lo, a_hi] = std::minmax(a.first, a.second);
    const auto [b_lo, b_hi] = std::minmax(b.first, b.second);
    // Touching counts: [1, 2] and [2, 3] overlap, and [2, 1] is treated as [1, 2].
    return a_lo <= b_hi && b_lo <= a_hi;
}

Neighborhood find_neighborhood(std::span<const double> x, std::span<const double> y,
                               const numeric::Peaks& peaks,
                               std::span<const std::size_t> valleys,
                               std::size_t peak_of_interest,
                               std::size_t neighborhood_cap,
                               const model::PeakParameters& settings,
                               const Diagnostics& diagnostics) {
    // Validation must come before resolution, which clamps with x.size() - 1.
    validate_trace(x, y);
    const std::size_t poi = resolve_peak_of_interest(peak_of_interest, peaks, x.size(), diagnostics);
    ExtentFinder finder(x, y, peaks, valleys, settings, diagnostics);
    // With no detected peaks, the result is the narrow window around the resolved sample and has
    // no overlaps.
    if (peaks.empty()) {
        const auto [lo, hi] = finder.narrow(poi);
        return {lo, hi, {}};
    }
    // A selected sample that is not a detected peak gets the narrow window from fit_extent.
    const TimeRange own = finder.extent(poi);

    std::vector<std::size_t> order = peaks.positions;
    // stable_sort keeps detection order among peaks with equal times.
    std::stable_sort(order.begin(), order.end(),
                     [&x](std::size_t a, std::size_t b) { return x[a] < x[b]; });
    const auto place = std::find(order.begin(), order.end(), poi);
    if (place == order.end()) {
        diagnostics._dbg({{"poi_not_in_sorted", 1}, {"peak_idx", poi}});
        // A peak that is not among the detected peaks is returned alone with its own extent.
        return {own.first, own.second, {}};
    }
    const auto at = static_cast<std::size_t>(place - order.begin());
    // The cap counts the selected peak itself and is raised to at least 3.
    const std::size_t cap = std::max<std::size_t>(neighborhood_cap, 3);
    std::vector<std::size_t> included{poi};
    // Each pair compared is the last included peak and its next neighbour, so overlaps chain: a
    // peak is added if it overlaps the one before it, even when it does not reach the selected
    // peak. The left walk runs first, so it can use up the cap. With a cap of 3 and two
    // overlapping peaks on the left, no right neighbour is added.
    for (std::size_t i = at; i > 0 && included.size() < cap; --i) {
        if (!extents_overlap(finder.extent(order[i]), finder.extent(order[i - 1]))) {
            break;
        }
        included.push_back(order[i - 1]);
    }
    // The right walk stops at the first neighbour whose extent does not overlap, or when the cap
    // is reached.
    for (std::size_t i = at; i + 1 < order.size() && included.size() < cap; ++i) {
        if (!extents_overlap(finder.extent(order[i]), finder.extent(order[i + 1]))) {
            break;
        }
        included.push_back(order[i + 1]);
    }

    // The union starts from the selected peak's own extent. It is visited again in the loop, which
    // leaves the bounds unchanged.
    Neighborhood result{own.first, own.second, {}};
    for (const std::size_t p : included) {
        const TimeRange e = finder.extent(p);
        result.left = std::min(result.left, e.first);
        result.right = std::max(result.right, e.second);
        if (p != poi) {
            result.overlaps.push_back(p);
        }
    }
    // Sorted by sample index, which is also time order because x does not decrease.
    std::sort(result.overlaps.begin(), result.overlaps.end());
    diagnostics._dbg({{"neighborhood", 1},
                      {"poi", own},
                      {"bounds", TimeRange{result.left, result.right}},
                      {"overlaps", result.overlaps}});
    return result;
}

}  // namespace elutra::analysis
