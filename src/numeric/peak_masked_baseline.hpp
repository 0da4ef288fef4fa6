#pragma once
// A baseline that passes under peaks: a first baseline finds the samples that belong to peaks, and
// a smooth curve is then fitted through the other samples only.
//
// An asymmetric least-squares baseline sits on the lower edge of the noise and rises under every
// peak (its small weight above the curve still pulls). Both bias areas: small peaks stand on a band
// of noise, large ones lose their tails. Fitted through the samples outside the peaks with equal
// weights, the curve runs through the middle of the noise and bridges each peak smoothly.

#include <span>
#include <vector>

namespace elutra::numeric {

// Samples that belong to peaks above `baseline`. A peak starts where the residual y - baseline
// rises more than 4 sigma above `centre` (the middle of the noise band); it is widened while the
// 11-sample running mean of the residual stays one deviation of that mean above `centre`, then by
// half its width on each side. y must be free of NaN and as long as baseline.
std::vector<bool> peak_mask(std::span<const double> y, std::span<const double> baseline,
                            double centre, double sigma);

// Whittaker smoother (penalty lam on second differences) through the samples outside `mask`.
// ValueError when fewer than two samples lie outside it.
std::vector<double> masked_baseline(std::span<const double> y, const std::vector<bool>& mask,
                                    double lam);

}  // namespace elutra::numeric
