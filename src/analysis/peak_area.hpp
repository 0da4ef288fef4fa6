#pragma once
// Areas: Simpson's rule over a fitted component's curve, direct integration of a measured segment,
// and the skewed Gaussian used by asymmetric integration.

#include <array>
#include <cstddef>
#include <limits>
#include <optional>
#include <span>
#include <vector>

#include <Eigen/Core>

#include "analysis/analyzer_settings.hpp"
#include "analysis/boundaries.hpp"
#include "analysis/peak_fit.hpp"

namespace elutra::analysis {

// Area under the curve of component `component` of the fitted parameters (3 per component). A curve
// shorter than min_pts is replaced by the component evaluated on a grid of min_pts - max(size, 2) + 1
// points, `step` apart, centred on the curve's middle. Undefined, infinite and negative values count
// as 0. ValueError for an empty curve or a component outside the parameters.
double component_area(std::span<const double> params, std::size_t component,
                      std::span<const double> curve_x, std::span<const double> curve_y,
                      double step, std::size_t min_pts);

struct SkewedFit {
    std::vector<double> x;                 // the fitted segment
    std::vector<double> fitted;            // model values on it
    std::array<double, 4> params{};        // amp, cen, sigma, alpha
    Eigen::MatrixXd covariance;            // 4 × 4
    double error = 0.0;                    // root-mean-square residual over the segment
    bool at_bound = false;                 // a parameter ended on its fit bound
};

// Skewed-Gaussian fit between the derivative boundaries around `peak`; absent for fewer than three
// samples, a segment narrower than three samples, non-convergence, or an error not below
// best_error.
std::optional<SkewedFit> _fit_skewed_gaussian(
    std::span<const double> x, std::span<const double> y, std::size_t peak,
    const model::PeakParameters& settings, double best_error = std::numeric_limits<double>::infinity());

// Integrates the selected peak without deconvolution: the measured segment between derivative
// boundaries ("Direct"), or with asymmetric integration a skewed Gaussian fitted between threshold
// boundaries ("Asymmetric-Gaussian"), falling back to the measured segment ("Asymmetric Direct").
PeakFit integrate_peak_direct(std::span<const double> x, std::span<const double> y,
                              std::size_t selected, const model::PeakParameters& settings);

}  // namespace elutra::analysis
