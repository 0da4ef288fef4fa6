/*
 * Finds where a peak starts and ends on a sampled curve in two ways. DerivativeProfile smooths the
 * signal and its forward slope once, then walks out from an apex until the smoothed slope
 * magnitude drops to a fraction of the steepest slope on that side. find_peak_boundaries scales
 * the raw slope by its largest value and takes the first sample on each side of the apex whose
 * slope falls below a threshold. closest_position turns a time into that apex.
 */
#include "analysis/boundaries.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "analysis/conditioning.hpp"
#include "io/error.hpp"
#include "numeric/smoothing.hpp"

namespace elutra::analysis {

DerivativeProfile::DerivativeProfile(std::span<const double> x, std::span<const double> y,
                                     const SmoothingParams& smoothing)
    : _y_s(smooth_trace(y, smoothing)) {
    if (x.size() != y.size()) {
        throw ValueError(fmt::format("Length mismatch: x={} y={}", x.size(), y.size()));
    }
    if (y.size() < 2) {
        throw ValueError("A boundary search needs at least two samples.");
    }
    std::vector<double> vel = numeric::forward_derivative(x, _y_s);
    vel.push_back(vel.back());
    for (double& v : vel) {
        // Non-finite slopes are zeroed so they cannot win the steepest search or keep the walk-out
        // loops running.
        if (!std::isfinite(v)) {
            v = 0.0;
        }
    }
    _vel_s = smooth_trace(vel, smoothing);
}

PositionPair DerivativeProfile::boundaries(std::size_t apex, double tolerance,
                                                     double w_factor) const {
    const std::size_t n = _y_s.size();
    // An apex past the end is clamped to the last sample.
    const std::size_t p = std::min(apex, n - 1);
    const double half = 0.5 * _y_s[p];
    // L and R walk outwards while the smoothed signal stays above half the apex height, so R − L
    // is the half-height width in samples.
    std::size_t L = p;
    while (L > 0 && _y_s[L] > half) {
        --L;
    }
    std::size_t R = p;
    while (R < n - 1 && _y_s[R] > half) {
        ++R;
    }
    // Search half-width: a half-height width of 10 samples with w_factor 3 gives floor(10·3/2) =
    // 15 samples, never fewer than 5.
    const auto W = std::max<std::size_t>(
        5, static_cast<std::size_t>(std::floor(static_cast<double>(R - L) * w_factor / 2.0)));
    const std::size_t L0 = p > W ? p - W : 0;
    const std::size_t R0 = std::min(n - 1, p + W);
    auto a = [this](std::size_t i) { return std::abs(_vel_s[i]); };
    // Largest |slope| over [from, to], the first on ties.
    auto steepest = [&a](std::size_t from, std::size_t to) {
        std::size_t best = from;
        for (std::size_t i = from + 1; i <= to; ++i) {
            if (a(i) > a(best)) {
                best = i;
            }
        }
        return best;
    };
    // The shoulders are the steepest slopes on each side within the window; the apex stands in
    // when the window has no samples on that side.
    const std::size_t left_shoulder = p == L0 ? p : steepest(L0, p - 1);
    const std::size_t right_shoulder = R0 <= p + 1 ? p : steepest(p + 1, R0);
    // The 1e-12 floor keeps the threshold positive on a flat side, so the walk stops at the
    // shoulder itself.
    const double left_threshold = std::max(tolerance * a(left_shoulder), 1e-12);
    const double right_threshold = std::max(tolerance * a(right_shoulder), 1e-12);
    std::size_t A = left_shoulder;
    while (A > L0 && a(A) > left_threshold) {
        --A;
    }
    std::size_t B = right_shoulder;
    while (B < R0 && a(B) > right_threshold) {
        ++B;
    }
    // A and B meet only when both shoulders fell back to the apex; the boundaries are then three
    // samples either side, kept inside the window.
    if (A >= B) {
        A = std::max(L0, p >= 3 ? p - 3 : 0);
        B = std::min(R0, p + 3);
    }
    return {A, B};
}

PositionPair derivative_boundaries(std::span<const double> x, std::span<const double> y,
                                  std::size_t apex, const SmoothingParams& smoothing,
                                  double tolerance, double w_factor) {
    return DerivativeProfile(x, y, smoothing).boundaries(apex, tolerance, w_factor);
}

PositionPair find_peak_boundaries(std::span<const double> x, std::span<const double> y,
                                  double center, double threshold) {
    if (x.size() != y.size()) {
        throw ValueError(fmt::format("Length mismatch: x={} y={}", x.size(), y.size()));
    }
    const std::size_t n = x.size();
    const std::size_t apex = closest_position(x, center);
    std::vector<double> d(n > 0 ? n - 1 : 0);
    double largest = -INFINITY;
    for (std::size_t i = 0; i + 1 < n; ++i) {
        // The 1e-10 keeps equal neighbouring times from dividing by zero.
        d[i] = std::abs(y[i + 1] - y[i]) / (x[i + 1] - x[i] + 1e-10);
        largest = std::max(largest, d[i]);
    }
    for (double& v : d) {
        v /= largest;
    }
    std::size_t left = 0;
    // Scans slopes d[apex−1] down to d[0]; with none below the threshold the boundary stays at the
    // first sample.
    for (std::size_t i = apex; i-- > 0;) {
        if (d[i] < threshold) {
            left = i;
            break;
        }
    }
    std::size_t right = n - 1;
    // Scans d[apex] onwards; with none below the threshold the boundary stays at the last sample.
    for (std::size_t i = apex; i < d.size(); ++i) {
        if (d[i] < threshold) {
            right = i;
            break;
        }
    }
    return {left, right};
}

std::size_t closest_position(std::span<const double> values, double target) {
    if (values.empty()) {
        throw ValueError("No sample to choose from.");
    }
    std::size_t best = 0;
    double best_distance = std::abs(values[0] - target);
    for (std::size_t i = 1; i < values.size(); ++i) {
        const double distance = std::abs(values[i] - target);
        if (distance < best_distance) {
            best = i;
            best_distance = distance;
        }
    }
    return best;
}

}  // namespace elutra::analysis
