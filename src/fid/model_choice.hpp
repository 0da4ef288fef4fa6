#pragma once
// Model choice for one labelled FID peak and its area with an ensemble drawn from the fit's
// covariance.

#include <cstddef>
#include <iostream>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include <Eigen/Core>

#include "fid/fit_candidate.hpp"
#include "fid/fitting.hpp"
#include "numeric/random.hpp"

namespace elutra::fid {

// Size of the area ensemble of every peak.
inline constexpr std::size_t ensemble_size = 100;

struct FitGaussiansResult {
    Curve curve;                  // the displayed (filled) model curve
    double best_fit_area = 0.0;   // area of the fitted parameters
    std::vector<double> ensemble; // areas of parameter sets drawn from the covariance, draw order
    FitCandidate model;           // the chosen candidate
};

// Fits the candidates of the mode (multi: multi-Gaussian; single: one Gaussian; both: both),
// always adds the skewed and the tailed Gaussian (the latter only where its tail is clearly there:
// tau of at least 0.3 widths and three standard errors, and a residual clearly below the best other
// model's), keeps the one with the smallest error (ties: multi, single, asymmetric, tailed) and
// computes its areas; the tailed model's area is its whole analytic area. Throws Error "No valid fit found for peak at index {peak}";
// fitting and drawing errors pass through.
FitGaussiansResult fit_gaussians(std::span<const double> x, std::span<const double> y, std::size_t peak,
                                 std::span<const std::size_t> neighbours, const model::FidParameters& settings,
                                 model::FitMode mode = model::FitMode::both, std::ostream& out = std::cout);

// The two halves of fit_gaussians. The choice is deterministic; the integration draws the ensemble
// from the shared random generator, so a run that chooses models side by side integrates them in
// a fixed order to keep its areas reproducible.
FitCandidate choose_gaussian_model(std::span<const double> x, std::span<const double> y, std::size_t peak,
                                   std::span<const std::size_t> neighbours, const model::FidParameters& settings,
                                   model::FitMode mode = model::FitMode::both, std::ostream& out = std::cout);
FitGaussiansResult integrate_gaussian_model(FitCandidate model, std::span<const double> x, std::size_t peak,
                                            const model::FidParameters& settings);

// Best-fit area and n_samples ensemble areas of one fitted model. Multi: the component at
// component_index, on the grid of reference_times widened by 1 minute each side. Otherwise
// (amp, cen, wid[, alpha]) on cen ∓ 6 |wid| around each drawn centre; alpha is not drawn.
// peak is the window position of the peak of interest (its time window_x[peak] anchors the bounds).
std::pair<double, std::vector<double>> peak_area_distribution(
    std::span<const double> params, const Eigen::MatrixXd& covariance,
    std::optional<std::size_t> component_index, std::span<const double> reference_times,
    std::span<const double> window_x, std::size_t peak, bool multi_flag,
    const model::FidParameters& settings, std::size_t n_samples = ensemble_size);

// Area of one curve: slope boundaries around the sample nearest peak_time, the clamped segment
// with negatives set to 0, Simpson's rule. Curves of fewer than 4 samples are integrated whole.
double curve_area(const Curve& curve, double peak_time, const model::FidParameters& settings);

// The part of a curve to integrate: [left, right] clamped to the curve, then widened by one sample
// each side (still clamped). None when right < left after clamping.
struct Segment {
    std::span<const double> x;
    std::span<const double> y;
};
std::optional<Segment> _clamped_segment(std::span<const double> x, std::span<const double> y,
                                        long left, long right);

// Rejection sampling of parameter sets with positive amplitude and width (see numeric/random.hpp).
using numeric::draw_positive_mvnorm;
using numeric::draw_positive_mvnorm3;

}  // namespace elutra::fid
