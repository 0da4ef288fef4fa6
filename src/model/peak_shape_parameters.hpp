#pragma once
// The peak settings every integration workflow has: how a trace is smoothed, which peaks are found,
// where their boundaries lie and how long a fit may run. Each workflow's parameter set extends this
// one, so the desktop page, which shows one set of peak settings for every mode, hands them to any
// run whole. The defaults are those of HPLC and General runs; FID runs start from their own.

#include <cstddef>
#include <optional>

namespace elutra::model {

struct PeakShapeParameters {
    long peak_neighborhood_n = 10;                 // most peaks fitted as one neighbourhood
    long smoothing_window = 9;                     // Savitzky–Golay window length
    long smoothing_factor = 3;                     // Savitzky–Golay polynomial order
    long gaus_iterations = 4000;                   // most model evaluations of one fit
    std::optional<double> minimum_peak_amplitude;  // absent: the engine's automatic threshold
    std::optional<double> maximum_peak_amplitude;  // absent: no upper limit
    double peak_boundary_derivative_sensitivity = 0.01;
    double peak_prominence = 2.0;
};

// The evaluation budget of one curve fit, as the fitting routines count it.
[[nodiscard]] inline std::size_t evaluation_budget(const PeakShapeParameters& parameters) {
    return static_cast<std::size_t>(parameters.gaus_iterations);
}

}  // namespace elutra::model
