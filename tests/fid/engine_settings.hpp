#pragma once
// The FID parameters the engine tests were tuned with: a smoothing window of 35 points (order 3),
// boundary sensitivity 0.01, 4000 evaluations per fit, both fit modes and a prominence floor of
// 0.001 (the noise floor decides in practice).

#include "model/fid_parameters.hpp"

namespace elutra::fid::testing {

inline model::FidParameters engine_settings(long smoothing_window = 35, double sensitivity = 0.01) {
    model::FidParameters settings;
    settings.gaussian_fit_mode = model::FitMode::both;
    settings.smoothing_window = smoothing_window;
    settings.smoothing_factor = 3;
    settings.gaus_iterations = 4000;
    settings.peak_boundary_derivative_sensitivity = sensitivity;
    settings.peak_prominence = 0.001;
    return settings;
}

// Settings no fit can meet: one model evaluation per fit, and the neighbour search that needs no
// second budget. Every label's fit fails with them.
inline model::FidParameters failing_settings() {
    model::FidParameters settings = engine_settings();
    settings.gaussian_fit_mode = model::FitMode::multi;
    settings.gaus_iterations = 1;
    return settings;
}

}  // namespace elutra::fid::testing
