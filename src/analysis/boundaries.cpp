#include "analysis/boundaries.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "analysis/conditioning.hpp"
#include "io/error.hpp"
#include "numeric/curve_models.hpp"

namespace elutra::analysis {

DerivativeProfile::DerivativeProfile(std::span<const double> x, std::span<const double> y,
                                     const SmoothingParams& smoothing)
    : _y_s(smoother(y, smoothing)) {
    if (x.size() != y.size()) {
        throw ValueError(fmt::format("Length mismatch: x={} y={}", x.size(), y.size()));
    }
    if (y.size() < 2) {
        throw ValueError("A boundary search needs at least two samples.");
    }
    auto [vel, unused] = forward_derivative(x, _y_s);
    vel.push_back(vel.back());
    for (double& v : vel) {
        if (!std::isfinite(v)) {
            v = 0.0;
        }
    }
    _vel_s = smoother(vel, smoothing);
}

PositionPair DerivativeProfile::calculate_boundaries(std::size_t apex, double tolerance,
                                                     double w_factor) const {
    const std::size_t n = _y_s.size();
    const std::size_t p = std::min(apex, n - 1);
    const double half = 0.5 * _y_s[p];
    std::size_t L = p;
    while (L > 0 && _y_s[L] > half) {
        --L;
    }
    std::size_t R = p;
    while (R < n - 1 && _y_s[R] > half) {
        ++R;
    }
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
    const std::size_t left_shoulder = p == L0 ? p : steepest(L0, p - 1);
    const std::size_t right_shoulder = R0 <= p + 1 ? p : steepest(p + 1, R0);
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
    if (A >= B) {
        A = std::max(L0, p >= 3 ? p - 3 : 0);
        B = std::min(R0, p + 3);
    }
    return {A, B};
}

PositionPair calculate_boundaries(std::span<const double> x, std::span<const double> y,
                                  std::size_t apex, const SmoothingParams& smoothing,
                                  double tolerance, double w_factor) {
    return DerivativeProfile(x, y, smoothing).calculate_boundaries(apex, tolerance, w_factor);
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
        d[i] = std::abs(y[i + 1] - y[i]) / (x[i + 1] - x[i] + 1e-10);
        largest = std::max(largest, d[i]);
    }
    for (double& v : d) {
        v /= largest;
    }
    std::size_t left = 0;
    for (std::size_t i = apex; i-- > 0;) {
        if (d[i] < threshold) {
            left = i;
            break;
        }
    }
    std::size_t right = n - 1;
    for (std::size_t i = apex; i < d.size(); ++i) {
        if (d[i] < threshold) {
            right = i;
            break;
        }
    }
    return {left, right};
}

TimeRange calculate_gaus_extension_limits(double cen, double wid, double factor,
                                          double max_tail_sigma) {
    const double sigma = wid * factor;
    const double tail = sigma * max_tail_sigma;
    const double lo = cen - sigma - tail;
    const double hi = cen + sigma + tail;
    if (!std::isfinite(lo) || !std::isfinite(hi) || !(lo < hi)) {
        const double half = std::max(1e-06, 0.01 * std::max(std::abs(sigma), 1.0));
        return {cen - half, cen + half};
    }
    return {lo, hi};
}

std::vector<double> fine_grid(double x_min, double x_max, double step) {
    const double count = std::ceil((x_max - x_min) / step);
    if (!(count > 0.0)) {
        return {};
    }
    if (count > 1e8) {
        throw ValueError(fmt::format("A grid from {} to {} in steps of {} is too large.", x_min,
                                     x_max, step));
    }
    std::vector<double> grid(static_cast<std::size_t>(count));
    for (std::size_t k = 0; k < grid.size(); ++k) {
        grid[k] = x_min + static_cast<double>(k) * step;
    }
    return grid;
}

Curve extrapolate_gaussian(double amp, double cen, double wid, double x_min, double x_max,
                           double step) {
    Curve curve{fine_grid(x_min, x_max, step), {}};
    curve.y = individual_gaussian(curve.x, amp, cen, wid);
    return curve;
}

std::vector<double> individual_gaussian(std::span<const double> x, double amp, double cen,
                                        double wid) {
    std::vector<double> values(x.size());
    std::transform(x.begin(), x.end(), values.begin(),
                   [=](double t) { return numeric::gaussian(t, amp, cen, wid); });
    return values;
}

GaussianGuess estimate_initial_gaussian_params(std::span<const double> x, std::span<const double> y,
                                               std::size_t peak) {
    if (x.size() != y.size() || peak >= y.size()) {
        throw ValueError(fmt::format("No start values for peak sample {} of {} samples ({} times).",
                                     peak, y.size(), x.size()));
    }
    GaussianGuess guess{y[peak], x[peak], 0.0};
    const double half = guess.height / 2.0;
    std::size_t first = y.size();
    std::size_t last = 0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < y.size(); ++i) {
        if (y[i] >= half) {
            first = std::min(first, i);
            last = i;
            ++count;
        }
    }
    if (count >= 2) {
        guess.stddev = std::abs(x[last] - x[first]) / (2.0 * std::sqrt(2.0 * std::log(2.0)));
    } else {
        const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
        guess.stddev = (*hi - *lo) / 6.0;
    }
    return guess;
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
