/*
 * Holds the one parameter table for PeakParameters: thirteen rows, each naming a field with its
 * range, unit and help, and how the command line, the configuration dialog and the summary show
 * it. The option-building, checking and README code reads these rows in the order written, so
 * reordering them reorders options and table rows. A row with an empty label or summary, such as
 * --cheers and --debug, stays out of the dialog or the summary. The two optional amplitudes use
 * their minimum as the dialog's "absent" position. For example, maximum_peak_amplitude at 0.0
 * shows "Auto", and any value from the smallest denormal up is kept as given.
 */
#include "model/peak_parameters.hpp"

#include <array>

namespace elutra::model {
namespace {

using P = PeakParameters;

// Ranges are the configuration dialog's; the command line checks the same ones.
const std::array<Parameter<P>, 13> table{{
    {"peak_neighborhood_n",
     &P::peak_neighborhood_n,
     1,
     50,
     "peaks",
     "Most peaks fitted together as one neighbourhood (raised to 3 when lower)",
     {"--peak-neighborhood", "Peak Neighborhood", "Peak neighborhood size", 0, 0}},
    {"smoothing_window",
     &P::smoothing_window,
     3,
     99,
     "points",
     "Savitzky-Golay window length; must exceed the smoothing factor",
     {"--smoothing-window", "Smoothing Window", "Smoothing window", 1, 0, 2}},
    {"smoothing_factor",
     &P::smoothing_factor,
     1,
     12,
     "",
     "Savitzky-Golay polynomial order",
     {"--smoothing-factor", "Smoothing Factor", "Smoothing factor", 2, 0}},
    {"gaus_iterations",
     &P::gaus_iterations,
     100,
     50'000,
     "evaluations",
     "Most model evaluations of one Gaussian fit",
     {"--gaus-iterations", "Gaussian Iterations", "Gaussian iterations", 0, 2, 500}},
    {"minimum_peak_amplitude",
     &P::minimum_peak_amplitude,
     -1.0,
     1e9,
     "signal units",
     "Lowest peak height found; absent: an automatic threshold from the baseline noise",
     {"--min-amplitude", "Minimum Peak Amplitude", "Minimum peak amplitude", 1, 2, 1, 6, "Auto (legacy)", 0.0}},
    {"maximum_peak_amplitude",
     &P::maximum_peak_amplitude,
     0.0,
     1e9,
     "signal units",
     "Highest peak height found; absent: no upper limit",
     {"--max-amplitude", "Maximum Peak Amplitude", "", 2, 2, 1, 3, "Auto", std::numeric_limits<double>::denorm_min()}},
    {"peak_boundary_derivative_sensitivity",
     &P::peak_boundary_derivative_sensitivity,
     1e-6,
     10.0,
     "",
     "Slope threshold, relative to the peak, where a peak's boundary search stops",
     {"--boundary-sensitivity", "Boundary Sensitivity", "", 3, 2, 0.001, 6}},
    {"peak_prominence",
     &P::peak_prominence,
     1e-6,
     1000.0,
     "signal units",
     "Minimum prominence of a detected peak",
     {"--prominence", "Peak Prominence", "Peak prominence", 4, 0, 1, 6}},
    {"use_asymmetric_peak_integration",
     &P::use_asymmetric_peak_integration,
     0,
     1,
     "",
     "General mode: fit an asymmetric peak model (only without deconvolution)",
     {"--asymmetric", "Asymmetric Peak Fitting"}},
    {"enable_peak_deconvolution",
     &P::enable_peak_deconvolution,
     0,
     1,
     "",
     "General mode: fit overlapping peaks together; off integrates each peak directly",
     {"--deconvolution", "Peak Deconvolution"}},
    {"clip_negative_amplitudes",
     &P::clip_negative_amplitudes,
     0,
     1,
     "",
     "General mode: negative fitted amplitudes become zero",
     {"--clip-negative", "Clip Negative Amplitudes to Zero"}},
    {"cheers", &P::cheers, 0, 1, "", "Play a short sound after each fit", {"--cheers"}},
    {"debug", &P::debug, 0, 1, "", "Write the analysis diagnostics to the error stream", {"--debug"}},
}};

}  // namespace

// The span views the file-scope array, so it stays valid for the program's whole life and gives
// only const access.
std::span<const Parameter<PeakParameters>> peak_parameter_table() { return table; }

// Checks the rows in table order and throws ValueError for the first value outside its range, e.g.
// peak_prominence 0 against its minimum 1e-6; absent amplitudes and flags always pass. Returning
// the same reference lets a caller check the settings and use them in one expression.
const PeakParameters& checked(const PeakParameters& parameters) {
    check_parameters(parameters, peak_parameter_table());
    return parameters;
}

}  // namespace elutra::model
