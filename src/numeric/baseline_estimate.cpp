#include "numeric/baseline_estimate.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "io/error.hpp"
#include "numeric/asls_baseline.hpp"
#include "numeric/peak_masked_baseline.hpp"
#include "numeric/polynomial_baseline.hpp"
#include "numeric/statistics.hpp"
#include "numeric/std_distribution.hpp"

namespace elutra::numeric {
namespace {

constexpr std::size_t baseline_half_window = 45;
constexpr std::size_t polynomial_iterations = 1000;
constexpr double polynomial_tolerance = 0.0001;

// Median that is undefined as soon as one value is (the noise estimate relies on that).
double strict_median(std::vector<double> values) {
    if (values.empty() || std::any_of(values.begin(), values.end(),
                                      [](double v) { return std::isnan(v); })) {
        return std::nan("");
    }
    return nan_median(values);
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
    return sigma > 0.0 ? noise_band(residual, sigma).centre : 0.0;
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
        const std::vector<bool> mask = peak_mask(y, first, centre, sigma);
        if (2 * static_cast<std::size_t>(std::count(mask.begin(), mask.end(), true)) < mask.size()) {
            return masked_baseline(y, mask, lam);
        }
    }
    for (double& v : first) {
        v += centre;
    }
    return first;
}

BaselineEstimate asymmetric_least_squares(std::span<const double> x, std::span<const double> y) {
    double dx = 1.0;
    double span = 1.0;
    if (x.size() > 1) {
        dx = median_step(x);
    }
    if (!x.empty()) {
        const auto [lo, hi] = std::minmax_element(x.begin(), x.end());
        span = *hi - *lo;
    }
    // The penalty grows with the number of samples beyond 200 median steps.
    const double steps = span / std::max(dx, 1e-06) / 200.0;
    const double lam = 1000000.0 * (std::isfinite(steps) ? std::max(1.0, steps) : 1.0);
    AslsBaseline fit = asls_baseline(y, lam, 0.01, 50);
    std::vector<double> b = refined_baseline(y, std::move(fit.baseline), lam);
    clip_negative(b);
    const double sigma = noise_sigma(y, b);

    // A peak five noise deviations tall stands clear of the noise. The range and baseline-level
    // floors only serve traces whose noise cannot be measured (flat or stepped signals): as
    // thresholds they hid real peaks below 1.5 % of the trace's largest peak.
    if (sigma > 0.0) {
        return {std::move(b), 5.0 * sigma, sigma};
    }
    const double dyn = nan_percentile(y, 99.0) - nan_percentile(y, 1.0);
    const double abs_floor = 0.005 * dyn;
    const double median_b = nan_median(b);
    const double rel_floor = std::isfinite(median_b) ? 0.02 * median_b : 0.0;
    return {std::move(b), 3.0 * std::max(abs_floor, rel_floor), sigma};
}

BaselineEstimate modified_polynomial(std::span<const double> y, std::size_t degree) {
    PolynomialBaseline fit = modified_polynomial_baseline(y, degree, polynomial_iterations, polynomial_tolerance);
    const std::vector<bool> is_baseline =
        std_distribution_mask(fit.clipped, {.half_window = baseline_half_window});
    std::vector<double> noise;
    for (std::size_t i = 0; i < fit.clipped.size(); ++i) {
        if (is_baseline[i]) noise.push_back(fit.clipped[i]);
    }
    const double deviation = standard_deviation(noise, 0);
    return {std::move(fit.baseline), 2.0 * 3.0 * deviation, deviation};
}

BaselineEstimate noise_centred_polynomial(std::span<const double> y, std::size_t degree) {
    PolynomialBaseline fit = modified_polynomial_baseline(y, degree, polynomial_iterations, polynomial_tolerance);
    // The noise is measured on the signal above the baseline, not on the clipped signal: the
    // clipped signal follows the baseline, so over a drifting run its spread is the drift, and six
    // of those deviations hid every small peak. The classification sees the peaks in the residual
    // and leaves them out.
    std::vector<double> residual(y.size());
    for (std::size_t i = 0; i < y.size(); ++i) residual[i] = y[i] - fit.baseline[i];
    const std::vector<bool> is_baseline =
        std_distribution_mask(residual, {.half_window = baseline_half_window});
    std::vector<double> noise;
    for (std::size_t i = 0; i < residual.size(); ++i) {
        if (is_baseline[i]) noise.push_back(residual[i]);
    }
    // The polynomial runs along the lower edge of the noise. Left there, the corrected signal stands
    // on a band of noise that every small peak takes into its area (+10 to +20 % at S/N 15-30), so
    // the baseline is raised to the middle of the band. Robust estimates keep the tails of peaks
    // that pass for baseline points from lifting the band. A band farther above the polynomial than
    // noise above its lower edge means the polynomial missed the baseline (a short window that is
    // mostly peak); raising it then would cut into peaks.
    const NoiseBand band = noise_band(noise);
    if (band.centre <= 3.0 * band.deviation) {
        for (double& b : fit.baseline) b += band.centre;
    }
    return {std::move(fit.baseline), 2.0 * 3.0 * band.deviation, band.deviation};
}

}  // namespace

BaselineMethod parse_baseline_method(std::string_view name) {
    if (name == "asymmetric_least_squares") return BaselineMethod::asymmetric_least_squares;
    if (name == "modified_polynomial") return BaselineMethod::modified_polynomial;
    if (name == "noise_centred_polynomial") return BaselineMethod::noise_centred_polynomial;
    throw ValueError("Unknown baseline method '" + std::string(name) +
                     "'; use 'asymmetric_least_squares', 'modified_polynomial' or 'noise_centred_polynomial'.");
}

BaselineEstimate estimate_baseline(std::span<const double> x, std::span<const double> y,
                                   const BaselineOptions& options) {
    switch (options.method) {
        case BaselineMethod::asymmetric_least_squares: return asymmetric_least_squares(x, y);
        case BaselineMethod::modified_polynomial: return modified_polynomial(y, options.polynomial_degree);
        case BaselineMethod::noise_centred_polynomial: return noise_centred_polynomial(y, options.polynomial_degree);
    }
    throw ValueError("Unknown baseline method.");
}

void clip_negative(std::vector<double>& values) {
    for (double& v : values) {
        if (v < 0.0) v = 0.0;
    }
}

}  // namespace elutra::numeric
