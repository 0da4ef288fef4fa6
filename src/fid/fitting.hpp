#pragma once
// Building blocks for fitting one labelled FID peak: the workflow's smoothing and extension rules
// (the curves themselves are numeric/gaussian_curves), two boundary searches, the
// overlapping-neighbour search and the four fitting routines whose results the model choice
// compares.
//
// Conventions: a window is the time axis x (minutes, ascending) and the baseline-corrected
// signal y of one sample's integration window; positions are 0-based positions in the window.

#include <cstddef>
#include <iostream>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "fid/fit_candidate.hpp"
#include "model/fid_parameters.hpp"
#include "numeric/gaussian_curves.hpp"
#include "numeric/peaks.hpp"
#include "numeric/smoothing.hpp"

namespace elutra::fid {

// Savitzky–Golay window length and polynomial order, as the boundary searches take them.
struct SmoothingParams {
    long window = 35;
    long order = 3;
};

// The run's smoothing window and factor.
SmoothingParams smoothing_params(const model::FidParameters& settings);

// Grid step of extended model curves, minutes.
inline constexpr double extension_step = 0.0001;
// Tail of an extension range beyond factor · wid, in multiples of factor · wid.
inline constexpr double extension_tail_sigma = 2.0;
// Every smoothing of this workflow fits its window to the sequence.
inline constexpr numeric::SmoothingWindow smoothing_window = numeric::SmoothingWindow::fitted_to_length;

using numeric::Curve;
using numeric::GaussianEstimate;
using numeric::Region;

struct Boundaries {
    std::size_t left = 0;
    std::size_t right = 0;
    friend bool operator==(const Boundaries&, const Boundaries&) = default;
};

// Peak boundaries where the normalised, smoothed slope flattens below pk_sns, searched outside a
// guard band of 3 × (samples in 0.025 min) around the peak. Defaults: left 1, right n - 1.
Boundaries calculate_boundaries(std::span<const double> x, std::span<const double> y, std::size_t peak,
                                const SmoothingParams& smoothing_params, double pk_sns);

// Peak boundaries at the points of greatest upward curvature on either side of the peak (for a
// Gaussian near cen ∓ √3 wid). pk_sns is taken for symmetry with calculate_boundaries and not used.
Boundaries calculate_boundaries_acceleration(std::span<const double> x, std::span<const double> y,
                                             std::size_t peak, const SmoothingParams& smoothing_params,
                                             double pk_sns);

// Extended time bounds of every detected peak of a window, in the order of the peaks: a Gaussian
// fitted to the whole window from the peak's estimate (Levenberg–Marquardt, budget gaus_iterations,
// once more with 100 × that), extended to cen ∓ (9 |wid| + 2) and bounded by slope. They depend only
// on the window and the settings, so a run computes them once per window. Throws the fitting error.
std::vector<std::pair<double, double>> peak_extended_bounds(std::span<const double> x,
                                                            std::span<const double> y,
                                                            const numeric::Peaks& peaks,
                                                            const model::FidParameters& settings);

// The peaks among `positions` whose fit regions (the slope boundaries a lone Gaussian is fitted
// over) overlap that of `peak`, ascending, `peak` included. A small peak on the flank of a large one
// has a region of its own that starts after the large peak's apex, and the large peak's region may
// stop short of the small one, but the two regions overlap.
std::vector<std::size_t> peaks_sharing_fit_region(std::span<const double> x, std::span<const double> y,
                                                  std::span<const std::size_t> positions, std::size_t peak,
                                                  const model::FidParameters& settings);

// The detected peaks (positions, ascending) whose extended bounds overlap those of the peak at
// `peak` (a detected position; ValueError otherwise).
std::vector<std::size_t> overlapping_peaks(const numeric::Peaks& peaks,
                                           std::span<const std::pair<double, double>> bounds,
                                           std::size_t peak);

// Both steps above for one peak of interest. max_peaks (the run's neighbourhood size) does not
// limit the result.
std::vector<std::size_t> find_peak_neighborhood_boundaries(std::span<const double> x,
                                                           std::span<const double> y,
                                                           const numeric::Peaks& peaks, std::size_t peak,
                                                           std::size_t max_peaks,
                                                           const model::FidParameters& settings);

// Sum of Gaussians over the peak and its neighbours, fitted (dogbox, budget gaus_iterations) to the
// region from the first peak's left to the last peak's right slope boundary; then again without the peak
// farthest in time from the peak of interest, until only that peak would remain. The fit with the
// smallest error wins; none when no set could be fitted (no neighbours, or every budget exhausted).
// The component of interest is the fitted one nearest the peak (see nearest_component).
std::optional<FitCandidate> _fit_multi_gaussian(std::span<const double> x, std::span<const double> y,
                                                std::size_t peak, std::span<const std::size_t> neighbours,
                                                const model::FidParameters& settings);

// The sample of the times x nearest to t, the first on ties. Throws ValueError when x is empty.
std::size_t nearest_sample(std::span<const double> x, double t);

// The component of a sum of Gaussians (amp, cen, wid triples) whose fitted centre is nearest to
// time, the first on ties. Two close components may end the fit in each other's place (their
// centre bounds overlap); the set position of the peak would then name its neighbour's area.
std::size_t nearest_component(std::span<const double> params, double time);

// The component of a sum of Gaussians (amp, cen, wid triples) that belongs to label `own` of the
// labels whose peaks stand at `label_times`. Components go to the labels nearest first, one label
// each, so a label never takes a component a closer label has: of a pair, a label placed early on
// its partner's flank took its partner's component, and both recorded the partner's area. A label
// left over (more labels than components) takes its nearest component.
std::size_t label_component(std::span<const double> params, std::span<const double> label_times, std::size_t own);

// One Gaussian over the peak's slope boundaries, bounded near the apex (dogbox, budget
// gaus_iterations, once more with 1000 × that; a second exhaustion writes "Error: Optimal
// parameters could not be found even after increasing iterations." to out). None when not
// converged or not better than error_to_beat.
std::optional<FitCandidate> _fit_single_gaussian(std::span<const double> x, std::span<const double> y,
                                                 std::size_t peak, const model::FidParameters& settings,
                                                 double error_to_beat, std::ostream& out = std::cout);

// One skewed Gaussian over the peak's slope boundaries (trf, budget gaus_iterations, no second
// attempt). None when not converged or not better than error_to_beat.
std::optional<FitCandidate> _fit_asymmetric_gaussian(std::span<const double> x,
                                                     std::span<const double> y, std::size_t peak,
                                                     const model::FidParameters& settings, double error_to_beat);

// A Gaussian convolved with an exponential decay (amp, cen, wid, tau; numeric::tailing_gaussian)
// over the peak's slope boundaries (trf, budget gaus_iterations, no second attempt), started with
// tau at half the estimated width. None when not converged or not better than error_to_beat.
std::optional<FitCandidate> _fit_tailed_gaussian(std::span<const double> x, std::span<const double> y,
                                                 std::size_t peak, const model::FidParameters& settings,
                                                 double error_to_beat);

}  // namespace elutra::fid
