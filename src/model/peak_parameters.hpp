#pragma once
// The parameter set of an HPLC or General integration run: the peak engine's settings, declared
// here once with their defaults and documented in peak_parameter_table(). The configuration, the
// command line and the driver hold one PeakParameters and pass it down whole.

#include <optional>
#include <span>

#include "model/parameter_table.hpp"

namespace elutra::model {

struct PeakParameters {
    long peak_neighborhood_n = 10;                 // most peaks fitted as one neighbourhood
    long smoothing_window = 9;                     // Savitzky–Golay window length
    long smoothing_factor = 3;                     // Savitzky–Golay polynomial order
    long gaus_iterations = 4000;                   // most model evaluations of one Gaussian fit
    std::optional<double> minimum_peak_amplitude;  // absent: the engine's automatic threshold
    std::optional<double> maximum_peak_amplitude;  // absent: no upper limit
    double peak_boundary_derivative_sensitivity = 0.01;
    double peak_prominence = 2.0;
    // General mode only; HPLC runs keep these defaults.
    bool use_asymmetric_peak_integration = false;
    bool enable_peak_deconvolution = true;
    bool clip_negative_amplitudes = true;
    // Run switches no screen changes.
    bool cheers = false;
    bool debug = false;
};

std::span<const Parameter<PeakParameters>> peak_parameter_table();

// The parameters unchanged; ValueError naming the first one out of its range.
const PeakParameters& checked(const PeakParameters& parameters);

}  // namespace elutra::model
