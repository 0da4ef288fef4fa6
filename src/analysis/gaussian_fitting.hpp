#pragma once
// Multi-Gaussian deconvolution of a selected peak and its overlapping neighbours, compared with a
// lone Gaussian; the component of the selected peak is trimmed and integrated.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

#include "analysis/analyzer_settings.hpp"
#include "analysis/peak_fit.hpp"

namespace elutra::analysis {

// Deviation of the Gaussian with the smoothed height and curvature at position i; absent at the
// ends or where the smoothed curve is not concave.
std::optional<double> _sigma_from_curvature(std::span<const double> x, std::span<const double> y,
                                            std::size_t i, const SmoothingParams& smoothing,
                                            double eps = 1e-12);

struct WidthSeed {
    double start = 0.0;
    double lower = 0.0;
    double upper = 0.0;
};

// Start width from curvature, capped by gap_gamma times the gap to the nearest neighbour centre and
// by w_max_abs; the lower bound is w_min_abs.
WidthSeed _width_seed_and_bounds(std::span<const double> x, std::span<const double> y, double c0,
                                 std::optional<double> c_left, std::optional<double> c_right,
                                 double w_min_abs, double w_max_abs,
                                 const SmoothingParams& smoothing, double gap_gamma = 0.6);

// Fits the selected peak with its overlapping neighbours (multi-Gaussian attempts, dropping the
// farthest neighbour each time) and alone, keeps the lowest-error model (a lone Gaussian must win by
// more than 2 %), and returns the selected component's trimmed curve, area and parameters.
// trace_peaks are all detected peaks of the trace. Non-convergence only skips an attempt; other
// fit failures, and no converged model at all, are errors. A selected shoulder (a peak on its
// neighbour's flank, without a maximum of its own) is taken from the multi-Gaussian models alone
// when any converged: a lone model fitted there takes in the flank.
PeakFit fit_selected_peak(std::span<const double> x_full, std::span<const double> y_full,
                          std::size_t selected, std::span<const std::size_t> overlaps,
                          std::span<const std::size_t> trace_peaks, const model::PeakParameters& settings,
                          bool shoulder = false);

}  // namespace elutra::analysis
