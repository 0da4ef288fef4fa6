#pragma once
// Asymmetric least-squares baseline (Eilers and Boelens): a smooth curve that samples above it pull
// up only weakly, so it runs under the peaks.

#include <cstddef>
#include <span>
#include <vector>

namespace elutra::numeric {

struct AslsInfo {
    std::size_t iterations = 0;
    bool converged = true;
    double last_delta = 0.0;
    std::vector<double> weights;
};

struct AslsBaseline {
    std::vector<double> baseline;
    AslsInfo info;
};

// Iterates penalised least squares (penalty lam) with weight p for samples above the baseline and
// 1 - p below it, until the relative change of the baseline falls below conv_thresh or max_iter
// passes are done; negative baseline values are set to 0. Non-finite samples are interpolated first;
// a signal without any finite sample, p outside [0, 1] or a negative or undefined conv_thresh is a
// ValueError (as is a lam that is negative or not finite).
AslsBaseline asls_baseline(std::span<const double> y, double lam = 1000000.0, double p = 0.001,
                           std::size_t max_iter = 50, double conv_thresh = 1e-06);

// y with non-finite samples replaced by linear interpolation over sample position; the nearest finite
// value is repeated beyond the first and last finite sample. ValueError when no sample is finite.
std::vector<double> interpolate_gaps(std::span<const double> y);

}  // namespace elutra::numeric
