#pragma once
// The parameter set of an FID integration run, declared here once with its defaults (those of
// `elutra-cli fid-integration`) and documented in fid_parameter_table() and fid_choice_table(). The
// command line and the desktop each build one FidParameters; the run passes it down whole, to the
// fits as well.

#include <optional>
#include <span>

#include "model/closed_sets.hpp"
#include "model/parameter_table.hpp"

namespace elutra::model {

struct FidParameters {
    FitMode gaussian_fit_mode = FitMode::single;
    SelectionMethod selection_method = SelectionMethod::nearest;
    long peak_neighborhood_n = 3;                  // accepted and passed on; it has no effect on FID results
    long smoothing_window = 5;                     // Savitzky–Golay window length
    long smoothing_factor = 3;                     // Savitzky–Golay polynomial order
    long gaus_iterations = 1000;                   // evaluation budget of each fit
    std::optional<double> minimum_peak_amplitude;  // absent: the baseline's automatic threshold
    std::optional<double> maximum_peak_amplitude;  // accepted and passed on; it has no effect
    double peak_boundary_derivative_sensitivity = 0.001;
    double peak_prominence = 0.01;
};

// The numbers and switches of the run.
std::span<const Parameter<FidParameters>> fid_parameter_table();
// The closed-set choices of the run: fit mode and selection method.
std::span<const ChoiceParameter<FidParameters>> fid_choice_table();

// The parameters unchanged; ValueError naming the first one out of its range.
const FidParameters& checked(const FidParameters& parameters);

}  // namespace elutra::model
