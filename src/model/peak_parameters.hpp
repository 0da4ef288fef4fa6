#pragma once
// The parameter set of an HPLC or General integration run: the peak engine's settings, declared
// here once with their defaults and documented in peak_parameter_table(). The configuration, the
// command line, the driver and the analyzer hold one PeakParameters and pass it down whole.

#include <span>

#include "model/parameter_table.hpp"
#include "model/peak_shape_parameters.hpp"

namespace elutra::model {

struct PeakParameters : PeakShapeParameters {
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
