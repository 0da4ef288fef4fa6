/*
 * Finds shoulders by smoothing the signal, taking its discrete second difference and smoothing
 * that again. It then finds the curvature's dips as peaks of its negation, with a minimum
 * prominence scaled by the curvature's own noise deviation. Each given peak claims the dip nearest
 * it inside its half-height span, since a real apex is itself a curvature dip. The dips left
 * unclaimed, not themselves listed peaks and where the smoothed signal reaches the threshold, are
 * the shoulders.
 */
#include "numeric/shoulders.hpp"

#include <algorithm>
#include <optional>

#include "numeric/peaks.hpp"
#include "numeric/smoothing.hpp"
#include "numeric/statistics.hpp"

namespace elutra::numeric {

std::pair<std::size_t, std::size_t> half_height_span(std::span<const double> ys, std::size_t peak) {
    const double half = 0.5 * ys[peak];
    // The walk goes outward while the neighbour is strictly above half the apex, so a value
    // exactly at half stops it. For example, ys = {0, 1, 4, 3, 2} with peak 2 (half 2) gives the
    // span 2..3.
    std::size_t left = peak;
    while (left > 0 && ys[left - 1] > half) --left;
    std::size_t right = peak;
    while (right + 1 < ys.size() && ys[right + 1] > half) ++right;
    return {left, right};
}

namespace {

// The second derivative of y per sample step, smoothed on both sides of the differencing.
std::vector<double> smoothed_curvature(std::span<const double> y, long length, long degree) {
    const std::vector<double> ys = smoother(y, length, degree, SmoothingWindow::as_given);
    std::vector<double> curvature(ys.size(), 0.0);
    // The two end samples keep curvature 0, because the second difference needs a neighbour on
    // each side.
    for (std::size_t i = 1; i + 1 < ys.size(); ++i) {
        curvature[i] = ys[i + 1] - 2.0 * ys[i] + ys[i - 1];
    }
    return smoother(curvature, length, degree, SmoothingWindow::as_given);
}

// The dip among `dips` nearest `peak` inside its half-height span, if any.
std::optional<std::size_t> own_dip(std::span<const std::size_t> dips, std::span<const double> ys, std::size_t peak) {
    const auto [left, right] = half_height_span(ys, peak);
    std::optional<std::size_t> best;
    for (const std::size_t d : dips) {
        // The distance is taken in whichever order keeps the unsigned difference non-negative. On
        // a tie the earlier dip stays, because only a strictly nearer one replaces it.
        const auto distance = [peak](std::size_t i) { return i > peak ? i - peak : peak - i; };
        if (d >= left && d <= right && (!best || distance(d) < distance(*best))) best = d;
    }
    return best;
}

}  // namespace

std::vector<std::size_t> find_shoulders(std::span<const double> y, std::span<const double> ys,
                                        std::span<const std::size_t> peaks, double threshold, std::size_t window,
                                        std::size_t order, double significance) {
    // With window 5, y needs at least 23 samples; a shorter y, or a ys of another length, gives no
    // shoulders.
    if (y.size() < 4 * window + 3 || ys.size() != y.size()) {
        return {};
    }
    std::vector<double> dips_of = smoothed_curvature(y, static_cast<long>(2 * window + 1),
                                                     static_cast<long>(std::max<std::size_t>(order, 2)));
    const double noise = noise_band(dips_of).deviation;
    // The negated test also rejects a NaN deviation, so a flat or undefined curvature returns no
    // shoulders instead of using a zero or NaN prominence limit.
    if (!(noise > 0.0)) {
        return {};
    }
    // Negating the curvature turns its dips into peaks that find_peaks can measure by prominence.
    for (double& value : dips_of) value = -value;
    const std::vector<std::size_t> dips = find_peaks(dips_of, {.min_prominence = significance * noise}).positions;
    std::vector<std::size_t> own;
    for (const std::size_t p : peaks) {
        // Peak positions outside ys claim no dip.
        if (p < ys.size()) {
            if (const auto dip = own_dip(dips, ys, p)) own.push_back(*dip);
        }
    }
    std::vector<std::size_t> shoulders;
    for (const std::size_t d : dips) {
        const bool is_own = std::find(own.begin(), own.end(), d) != own.end();
        const bool is_peak = std::find(peaks.begin(), peaks.end(), d) != peaks.end();
        if (!is_own && !is_peak && ys[d] >= threshold) shoulders.push_back(d);
    }
    return shoulders;
}

}  // namespace elutra::numeric
