#pragma once
// The parameter set of an FID integration run, declared here once with its defaults (those of
// `elutra-cli fid-integration`) and documented in fid_parameter_table() and fid_choice_table(). The
// command line and the desktop each build one FidParameters; the run passes it down whole, to the
// fits as well.

#include <span>

#include "model/closed_sets.hpp"
#include "model/parameter_table.hpp"
#include "model/peak_shape_parameters.hpp"

namespace elutra::model {

// The peak settings an FID run starts from. The neighbourhood size and the maximum amplitude are
// accepted and passed on; they have no effect on FID results.
inline constexpr PeakShapeParameters fid_peak_defaults{.peak_neighborhood_n = 3,
                                                       .smoothing_window = 5,
                                                       .smoothing_factor = 3,
                                                       .gaus_iterations = 1000,
                                                       .minimum_peak_amplitude = std::nullopt,
                                                       .maximum_peak_amplitude = std::nullopt,
                                                       .peak_boundary_derivative_sensitivity = 0.001,
                                                       .peak_prominence = 0.01};

struct FidParameters : PeakShapeParameters {
    FitMode gaussian_fit_mode = FitMode::single;
    SelectionMethod selection_method = SelectionMethod::nearest;

    FidParameters() : PeakShapeParameters(fid_peak_defaults) {}
    // Another run's peak settings, e.g. the desktop page's, with the default fit mode and selection.
    explicit FidParameters(const PeakShapeParameters& peak) : PeakShapeParameters(peak) {}
};

// The numbers and switches of the run.
std::span<const Parameter<FidParameters>> fid_parameter_table();
// The closed-set choices of the run: fit mode and selection method.
std::span<const ChoiceParameter<FidParameters>> fid_choice_table();

// The parameters unchanged; ValueError naming the first one out of its range.
const FidParameters& checked(const FidParameters& parameters);

}  // namespace elutra::model
