#pragma once
// Building blocks for fitting one labelled FID peak: peak models, the smoother, slopes, two
// boundary searches, model extension onto a fine grid, start values, the overlapping-neighbour
// search and the three fitting routines whose results the model choice compares.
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
#include "numeric/peaks.hpp"

namespace elutra::fid {

// Savitzky–Golay window length and polynomial order (the run's smoothing window and factor).
struct SmoothingParams {
    long window = 35;
    long order = 3;
};

// Settings shared by every boundary search and fit of one run.
struct FitSettings {
    SmoothingParams smoothing_params;
    double pk_sns = 0.01;   // boundary slope sensitivity
    std::size_t gi = 4000;  // evaluation budget of one fit
};

// Grid step of extended model curves, minutes.
inline constexpr double extension_step = 0.0001;

// amp · exp(-(t - cen)² / (2 wid²)) at every t.
std::vector<double> individual_gaussian(std::span<const double> x, double amp, double cen, double wid);
// Sum of individual_gaussian over consecutive (amp, cen, wid) triples.
std::vector<double> multigaussian(std::span<const double> x, std::span<const double> params);
// amp · exp(-z²) · (1 + erf(alpha z)), z = (t - cen) / (sigma √2).
std::vector<double> skewed_gaussian(std::span<const double> x, double amp, double cen, double sigma,
                                    double alpha);

// Savitzky–Golay smoothing with the window fitted to the data: sequences shorter than 3 come back
// unchanged; the window is cut to the length (the length - 1 when that is even), made odd, and
// raised to at least order + 2 (+1 for odd orders). ValueError when that window is longer than y.
std::vector<double> smoother(std::span<const double> y, long window, long order);

// The n - 1 slopes (y[i+1] - y[i]) / (x[i+1] - x[i]).
std::vector<double> forward_derivative(std::span<const double> x, std::span<const double> y);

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

// (cen - e - e·max_tail_sigma, cen + e + e·max_tail_sigma) with e = wid · factor.
std::pair<double, double> calculate_gaus_extension_limits(double cen, double wid, double factor = 2.0,
                                                          double max_tail_sigma = 2.0);

struct Curve {
    std::vector<double> x;
    std::vector<double> y;
};

// The times lowest + i·step for i < ceil((highest - lowest) / step) (empty when highest <= lowest).
std::vector<double> extension_grid(double lowest, double highest, double step = extension_step);

// The Gaussian (or, with a skew, the skewed Gaussian with alpha = skew) on extension_grid; the
// range defaults to cen ∓ 3 wid.
Curve extrapolate_gaussian(double amp, double cen, double wid, std::optional<double> skew = std::nullopt,
                           std::optional<double> lowest = std::nullopt,
                           std::optional<double> highest = std::nullopt, double step = extension_step);

// Window positions first..last inclusive.
struct Region {
    std::size_t first = 0;
    std::size_t last = 0;
};

struct GaussianEstimate {
    double height = 0.0;
    double centre = 0.0;
    double width = 0.0;
};

// Height and centre at the peak position; width from the full width at half maximum over the
// region (first to last sample at or above half height), or the region's span / 6 when fewer than
// two samples reach half height.
GaussianEstimate estimate_initial_gaussian_params(std::span<const double> x, std::span<const double> y,
                                                  Region region, std::size_t peak);

// Extended time bounds of every detected peak of a window, in the order of the peaks: a Gaussian
// fitted to the whole window from the peak's estimate (Levenberg–Marquardt, budget gi, once more
// with 100 × gi), extended to cen ∓ (9 |wid| + 2) and bounded by slope. They depend only on the
// window and the settings, so a run computes them once per window. Throws the fitting error.
std::vector<std::pair<double, double>> peak_extended_bounds(std::span<const double> x,
                                                            std::span<const double> y,
                                                            const numeric::Peaks& peaks,
                                                            const FitSettings& settings);

// The detected peaks (positions, ascending) inside the region a lone Gaussian of `peak` is fitted
// over (its slope boundaries); `peak` itself included.
std::vector<std::size_t> peaks_in_fit_region(std::span<const double> x, std::span<const double> y,
                                             const numeric::Peaks& peaks, std::size_t peak,
                                             const FitSettings& settings);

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
                                                           const FitSettings& settings);

// Sum of Gaussians over the peak and its neighbours, fitted (dogbox, budget gi) to the region from
// the first peak's left to the last peak's right slope boundary; then again without the peak
// farthest in time from the peak of interest, until only that peak would remain. The fit with the
// smallest error wins; none when no set could be fitted (no neighbours, or every budget exhausted).
std::optional<FitCandidate> _fit_multi_gaussian(std::span<const double> x, std::span<const double> y,
                                                std::size_t peak, std::span<const std::size_t> neighbours,
                                                const FitSettings& settings);

// One Gaussian over the peak's slope boundaries, bounded near the apex (dogbox, budget gi, once more
// with 1000 × gi; a second exhaustion writes "Error: Optimal parameters could not be found even
// after increasing iterations." to out). None when not converged or not better than error_to_beat.
std::optional<FitCandidate> _fit_single_gaussian(std::span<const double> x, std::span<const double> y,
                                                 std::size_t peak, const FitSettings& settings,
                                                 double error_to_beat, std::ostream& out = std::cout);

// One skewed Gaussian over the peak's slope boundaries (trf, budget gi, no second attempt). None when
// not converged or not better than error_to_beat.
std::optional<FitCandidate> _fit_asymmetric_gaussian(std::span<const double> x,
                                                     std::span<const double> y, std::size_t peak,
                                                     const FitSettings& settings, double error_to_beat);

}  // namespace elutra::fid
