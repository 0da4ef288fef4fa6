#include "analysis/conditioning.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "io/error.hpp"
#include "numeric/peak_masked_baseline.hpp"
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

// Robust noise deviation of the residual y - b, from the median absolute deviation of its
// consecutive differences (a smooth baseline error cancels in them); 0 when it cannot be told.
double noise_sigma(std::span<const double> y, std::span<const double> b) {
    if (y.size() < 2) {
        return 0.0;
    }
    std::vector<double> d(y.size() - 1);
    for (std::size_t i = 0; i + 1 < y.size(); ++i) {
        d[i] = (y[i + 1] - b[i + 1]) - (y[i] - b[i]);
    }
    const double centre = strict_median(d);
    for (double& v : d) {
        v = std::abs(v - centre);
    }
    const double mad = 1.4826 * strict_median(std::move(d));
    // Differences at the rounding level of the values are no noise: the trace is flat.
    double scale = 0.0;
    for (const double v : y) {
        scale = std::isfinite(v) ? std::max(scale, std::abs(v)) : scale;
    }
    const bool measurable = mad > 1e-9 * scale && std::isfinite(mad);
    return measurable ? mad / std::sqrt(2.0) : 0.0;
}

// Centre of the noise band of the residual y - b, trimmed with the noise deviation so that peaks
// do not pull it up; 0 when the noise cannot be measured.
double noise_centre(std::span<const double> y, std::span<const double> b, double sigma) {
    std::vector<double> residual;
    residual.reserve(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        if (std::isfinite(y[i] - b[i])) {
            residual.push_back(y[i] - b[i]);
        }
    }
    return sigma > 0.0 ? numeric::noise_band(residual, sigma).centre : 0.0;
}

// The asymmetric baseline sits on the lower edge of the noise and rises under peaks; the baseline
// used is fitted through the samples outside the peaks it reveals, so that it runs through the
// middle of the noise and bridges each peak. When peaks cover most of the trace there is too little
// baseline to fit, and the asymmetric one is only raised to the middle of the noise.
std::vector<double> refined_baseline(std::span<const double> y_in, std::vector<double> first,
                                     double lam) {
    const double sigma = noise_sigma(y_in, first);
    const double centre = noise_centre(y_in, first, sigma);
    if (sigma > 0.0 && y_in.size() >= 3) {
        const std::vector<double> y = interpolate_gaps(y_in);
        const std::vector<bool> mask = numeric::peak_mask(y, first, centre, sigma);
        if (2 * static_cast<std::size_t>(std::count(mask.begin(), mask.end(), true)) < mask.size()) {
            return numeric::masked_baseline(y, mask, lam);
        }
    }
    for (double& v : first) {
        v += centre;
    }
    return first;
}

// The prominence a detected peak needs. The setting is in signal units, so on its own it either
// hides clear peaks of traces in small units or lets noise wiggles on the tops of peaks in counts
// count as peaks. It is raised to three noise deviations and never asked above the amplitude
// threshold: a peak tall enough to be quantified is always detected.
double prominence_in_force(double pk_pr, double sigma, double threshold) {
    return std::min(std::max(pk_pr, 3.0 * sigma), std::max(threshold, 0.0));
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
    std::vector<double> b = refined_baseline(y, std::move(fit.baseline), lam);
    clip_negative(b);
    const double sigma = noise_sigma(y, b);

    // A peak five noise deviations tall stands clear of the noise. The range and baseline-level
    // floors only serve traces whose noise cannot be measured (flat or stepped signals): as
    // thresholds they hid real peaks below 1.5 % of the trace's largest peak.
    if (sigma > 0.0) {
        return {std::move(b), 5.0 * sigma, sigma};
    }
    const double dyn = numeric::nan_percentile(y, 99.0) - numeric::nan_percentile(y, 1.0);
    const double abs_floor = 0.005 * dyn;
    const double median_b = numeric::nan_median(b);
    const double rel_floor = std::isfinite(median_b) ? 0.02 * median_b : 0.0;
    return {std::move(b), 3.0 * std::max(abs_floor, rel_floor), sigma};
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
    trace.y_corrected.resize(signal.size());
    for (std::size_t i = 0; i < signal.size(); ++i) {
        trace.y_corrected[i] = signal[i] - estimate.baseline[i];
    }
    trace.y_bcorr = trace.y_corrected;
    if (settings.clip_negative_amplitudes) {
        clip_negative(trace.y_bcorr);
    }
    trace.y_filtered = smoother(trace.y_bcorr, settings.smoothing_params);
    trace.peak_properties = numeric::find_peaks(
        trace.y_filtered,
        {trace.threshold, settings.max_peak_amp,
         prominence_in_force(settings.pk_pr, estimate.noise_sigma, trace.threshold)});
    return trace;
}

}  // namespace elutra::analysis
