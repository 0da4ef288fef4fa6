#pragma once
// The baseline under a chromatogram and the automatic minimum peak amplitude that goes with it, by
// one of the methods the workflows use.

#include <cstddef>
#include <span>
#include <string_view>
#include <vector>

namespace elutra::numeric {

enum class BaselineMethod {
    // Asymmetric least squares with a penalty scaled to the trace length, refitted through the
    // samples outside the peaks it reveals (or raised to the middle of the noise when peaks cover
    // most of the trace); threshold five noise deviations, or floors from the dynamic range and the
    // baseline level where the noise cannot be measured. Negative values set to 0.
    asymmetric_least_squares,
    // Modified polynomial; threshold six population deviations of the clipped signal over the points
    // that the standard-deviation-distribution classification (half-window 45) marks as baseline.
    modified_polynomial,
    // Modified polynomial raised to the middle of the noise band above it (unless the band lies more
    // than three deviations above it: then the polynomial missed the baseline); threshold six robust
    // deviations of that noise, peaks left out, so it does not grow with baseline drift.
    noise_centred_polynomial,
};

// "asymmetric_least_squares", "modified_polynomial" or "noise_centred_polynomial"; ValueError for
// any other text.
BaselineMethod parse_baseline_method(std::string_view name);

struct BaselineOptions {
    BaselineMethod method = BaselineMethod::asymmetric_least_squares;
    std::size_t polynomial_degree = 5;  // the polynomial methods
};

struct BaselineEstimate {
    std::vector<double> baseline;
    double threshold = 0.0;  // the automatic minimum peak amplitude
    double noise = 0.0;      // noise deviation; 0 when it cannot be measured
};

// The baseline of y (times x; the polynomial methods fit on a rescaled axis and do not read x).
// ValueError for a method value that is none of the above.
BaselineEstimate estimate_baseline(std::span<const double> x, std::span<const double> y,
                                   const BaselineOptions& options);

// Sets negative values to 0; NaN stays NaN.
void clip_negative(std::vector<double>& values);

}  // namespace elutra::numeric
