#include "analysis/conditioning.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "io/error.hpp"
#include "numeric/penalized_least_squares.hpp"
#include "numeric/savgol.hpp"
#include "numeric/statistics.hpp"

namespace elutra::analysis {
namespace {

// Replaces non-finite samples by linear interpolation over sample position; the nearest finite
// value is repeated beyond the first and last finite sample.
std::vector<double> interpolate_gaps(std::span<const double> y) {
    std::vector<double> out(y.begin(), y.end());
    std::vector<std::size_t> finite;
    for (std::size_t i = 0; i < y.size(); ++i) {
        if (std::isfinite(y[i])) {
            finite.push_back(i);
        }
    }
    if (finite.empty()) {
        throw ValueError("The signal has no finite value, so no baseline can be estimated.");
    }
    if (finite.size() == y.size()) {
        return out;
    }
    std::size_t next = 0;  // first finite position >= i
    for (std::size_t i = 0; i < y.size(); ++i) {
        while (next < finite.size() && finite[next] < i) {
            ++next;
        }
        if (next < finite.size() && finite[next] == i) {
            continue;
        }
        if (next == 0) {
            out[i] = y[finite.front()];
        } else if (next == finite.size()) {
            out[i] = y[finite.back()];
        } else {
            const std::size_t a = finite[next - 1];
            const std::size_t b = finite[next];
            const double t = static_cast<double>(i - a) / static_cast<double>(b - a);
            out[i] = y[a] + t * (y[b] - y[a]);
        }
    }
    return out;
}

double euclidean_norm(std::span<const double> v) {
    double sum = 0.0;
    for (const double value : v) {
        sum += value * value;
    }
    return std::sqrt(sum);
}

void clip_negative(std::vector<double>& values) {
    for (double& v : values) {
        if (v < 0.0) {
            v = 0.0;
        }
    }
}

// Median that is undefined as soon as one value is (the noise estimate relies on that).
double strict_median(std::vector<double> values) {
    if (values.empty() || std::any_of(values.begin(), values.end(),
                                      [](double v) { return std::isnan(v); })) {
        return std::nan("");
    }
    return numeric::nan_median(values);
}

// Robust standard deviation of the residual noise from the median absolute deviation of the
// sample-to-sample changes of the clipped residual.
double noise_sigma(std::span<const double> y, std::span<const double> b) {
    if (y.size() < 2) {
        return 0.0;
    }
    std::vector<double> d(y.size() - 1);
    auto residual = [&](std::size_t i) { return std::isnan(y[i]) ? y[i] : std::max(y[i] - b[i], 0.0); };
    for (std::size_t i = 0; i + 1 < y.size(); ++i) {
        d[i] = residual(i + 1) - residual(i);
    }
    const double centre = strict_median(d);
    for (double& v : d) {
        v = std::abs(v - centre);
    }
    const double mad = 1.4826 * strict_median(std::move(d));
    return (mad > 0.0 && std::isfinite(mad)) ? mad / std::sqrt(2.0) : 0.0;
}

}  // namespace

std::vector<double> smoother(std::span<const double> y, const SmoothingParams& params) {
    if (y.size() > params.window) {
        return numeric::savgol_filter(y, params.window, params.order);
    }
    return {y.begin(), y.end()};
}

std::pair<std::vector<double>, std::vector<double>> forward_derivative(std::span<const double> x,
                                                                       std::span<const double> y) {
    if (x.size() != y.size()) {
        throw ValueError(fmt::format("Length mismatch: x={} y={}", x.size(), y.size()));
    }
    const std::size_t m = x.empty() ? 0 : x.size() - 1;
    std::vector<double> slopes(m);
    for (std::size_t i = 0; i < m; ++i) {
        slopes[i] = (y[i + 1] - y[i]) / (x[i + 1] - x[i]);
    }
    return {std::move(slopes), std::vector<double>(x.begin(), x.begin() + static_cast<std::ptrdiff_t>(m))};
}

BaselineResult asls_baseline(std::span<const double> y_in, double lam, double p,
                             std::size_t max_iter, double conv_thresh) {
    const std::size_t n = y_in.size();
    if (n < 3) {
        BaselineResult result{{y_in.begin(), y_in.end()}, {0, true, 0.0, std::vector<double>(n, 1.0)}};
        clip_negative(result.baseline);
        return result;
    }
    const std::vector<double> y = interpolate_gaps(y_in);
    numeric::PenalizedLeastSquares system(n, lam);
    std::vector<double> w(n, 1.0);
    std::vector<double> b = y;
    std::vector<double> change(n);
    BaselineInfo info{max_iter, false, 0.0, {}};
    for (std::size_t it = 1; it <= max_iter; ++it) {
        std::vector<double> b_new = system.solve(w, y);
        for (std::size_t i = 0; i < n; ++i) {
            w[i] = std::clamp(y[i] - b_new[i] > 0.0 ? p : 1.0 - p, 1e-06, 1.0);
            change[i] = b_new[i] - b[i];
        }
        const double delta = euclidean_norm(change) / (euclidean_norm(b) + 1e-12);
        b = std::move(b_new);
        info.last_delta = delta;
        if (delta < conv_thresh) {
            info.iterations = it;
            info.converged = true;
            break;
        }
    }
    info.weights = w;
    clip_negative(b);
    return {std::move(b), std::move(info)};
}

BaselineResult asls(std::span<const double> y, double lam, double p, std::size_t max_iter) {
    return asls_baseline(y, lam, p, max_iter, 1e-06);
}

BaselineEstimate baseline(std::span<const double> x, std::span<const double> y) {
    double dx = 1.0;
    double span = 1.0;
    if (x.size() > 1) {
        dx = numeric::median_step(x);
    }
    if (!x.empty()) {
        const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
        span = *hi - *lo;
    }
    // The penalty grows with the number of samples beyond 200 median steps.
    const double steps = span / std::max(dx, 1e-06) / 200.0;
    const double lam = 1000000.0 * (std::isfinite(steps) ? std::max(1.0, steps) : 1.0);
    BaselineResult fit = asls(y, lam, 0.01, 50);
    std::vector<double>& b = fit.baseline;
    clip_negative(b);

    const double k = 5.0;
    const double sigma = noise_sigma(y, b);
    const double dyn = numeric::nan_percentile(y, 99.0) - numeric::nan_percentile(y, 1.0);
    const double abs_floor = 0.005 * dyn;
    const double median_b = numeric::nan_median(b);
    const double rel_floor = std::isfinite(median_b) ? 0.02 * median_b : 0.0;
    const double min_peak_amp = std::max({k * sigma, abs_floor, rel_floor});
    return {std::move(b), 3.0 * min_peak_amp};
}

std::vector<std::size_t> find_valleys(std::span<const double> y, std::span<const std::size_t> peaks,
                                      std::optional<std::size_t> peak_of_interest) {
    // Position of the smallest y over [from, to), the first on ties.
    auto lowest = [&y](std::size_t from, std::size_t to) {
        if (from >= to || to > y.size()) {
            throw ValueError(fmt::format(
                "Peak positions must be ascending and inside the trace (got {} .. {} of {} samples).",
                from, to, y.size()));
        }
        return static_cast<std::size_t>(
            std::min_element(y.begin() + static_cast<std::ptrdiff_t>(from),
                             y.begin() + static_cast<std::ptrdiff_t>(to)) -
            y.begin());
    };
    if (!peak_of_interest) {
        std::vector<std::size_t> valleys;
        for (std::size_t k = 1; k < peaks.size(); ++k) {
            valleys.push_back(lowest(peaks[k - 1], peaks[k]));
        }
        return valleys;
    }
    const auto found = std::find(peaks.begin(), peaks.end(), *peak_of_interest);
    if (found == peaks.end()) {
        throw ValueError(
            fmt::format("Sample {} is not among the detected peaks.", *peak_of_interest));
    }
    const auto k = static_cast<std::size_t>(found - peaks.begin());
    const std::size_t left = k == 0 ? peaks[k] : lowest(peaks[k - 1], peaks[k]);
    const std::size_t right = k + 1 == peaks.size() ? peaks[k] : lowest(peaks[k], peaks[k + 1]);
    return {left, right};
}

ConditionedTrace condition_trace(std::span<const double> x, std::span<const double> signal,
                                 const AnalyzerSettings& settings) {
    if (x.size() != signal.size()) {
        throw ValueError(fmt::format("Length mismatch: x={} y={}", x.size(), signal.size()));
    }
    BaselineEstimate estimate = baseline(x, signal);
    ConditionedTrace trace;
    trace.x.assign(x.begin(), x.end());
    trace.raw.assign(signal.begin(), signal.end());
    trace.threshold = settings.min_peak_amp.value_or(estimate.min_peak_amp);
    trace.y_bcorr.resize(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i) {
        trace.y_bcorr[i] = signal[i] - estimate.baseline[i];
    }
    if (settings.clip_negative_amplitudes) {
        clip_negative(trace.y_bcorr);
    }
    trace.y_filtered = smoother(trace.y_bcorr, settings.smoothing_params);
    trace.peak_properties = numeric::find_peaks(
        trace.y_filtered, {trace.threshold, settings.max_peak_amp, settings.pk_pr});
    return trace;
}

}  // namespace elutra::analysis
