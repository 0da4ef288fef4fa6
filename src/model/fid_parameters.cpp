/*
 * Builds the tables that describe each FidParameters field: eight numeric settings, each with a
 * range, unit, help text and command-line presentation, and two closed-set choices with their
 * options. The span accessors hand these tables to the command line and to method files, and
 * checked applies the numeric table's range checks before a run uses the set.
 */
#include "model/fid_parameters.hpp"

#include <array>

namespace elutra::model {
namespace {

using F = FidParameters;

// No FID setting has a place in the configuration dialog: only the command line shows them.
constexpr Presentation command_line(std::string_view option, std::string_view absent_text = {}) {
    // Only the option and the text shown for an absent value are set; every other Presentation
    // member keeps its default.
    Presentation shown;
    shown.option = option;
    shown.absent_text = absent_text;
    return shown;
}

// Ranges hold every value the desktop's shared settings allow, so its run passes the same check.
const std::array<Parameter<F>, 8> table{{
    {"peak_neighborhood_n",
     &F::peak_neighborhood_n,
     1,
     50,
     "peaks",
     "Neighbourhood size handed to the fits; it does not change FID results",
     {}},
    {"smoothing_window",
     &F::smoothing_window,
     1,
     10'000,
     "points",
     "Savitzky-Golay window length",
     command_line("--smoothing-window")},
    {"smoothing_factor",
     &F::smoothing_factor,
     0,
     100,
     "",
     "Savitzky-Golay polynomial order",
     command_line("--smoothing-factor")},
    {"gaus_iterations",
     &F::gaus_iterations,
     1,
     10'000'000,
     "evaluations",
     "Evaluation budget of each fit",
     command_line("--gaus-iterations")},
    {"minimum_peak_amplitude",
     &F::minimum_peak_amplitude,
     -1e9,
     1e9,
     "signal units",
     "Peak detection height; absent: an automatic threshold from the baseline noise",
     command_line("--min-amplitude", "from the baseline noise")},
    {"maximum_peak_amplitude",
     &F::maximum_peak_amplitude,
     0.0,
     1e9,
     "signal units",
     "Accepted for symmetry with HPLC runs; it does not change FID results",
     command_line("", "none")},
    {"peak_boundary_derivative_sensitivity",
     &F::peak_boundary_derivative_sensitivity,
     1e-6,
     10.0,
     "",
     "Slope threshold, relative to the peak, where a peak's boundary search stops",
     command_line("--boundary-sensitivity")},
    {"peak_prominence",
     &F::peak_prominence,
     0.0,
     1e9,
     "signal units",
     "Minimum prominence of a detected peak; the automatic run raises it to three baseline noise deviations",
     command_line("--prominence")},
}};

// Choices carry no range: method files read and write them through from_text and to_text of their
// ClosedSet tables.
const std::array<ChoiceParameter<F>, 2> choices{{
    {"gaussian_fit_mode", &F::gaussian_fit_mode, "Gaussian models to try for each labelled peak", "--fit-mode"},
    {"selection_method", &F::selection_method, "How clicks in the identification window become peak times",
     "--selection"},
}};

}  // namespace

std::span<const Parameter<FidParameters>> fid_parameter_table() { return table; }

std::span<const ChoiceParameter<FidParameters>> fid_choice_table() { return choices; }

// Returns the same reference so that checking and passing on fit in one expression; only the
// numeric table is checked, and the fit mode and selection are not.
const FidParameters& checked(const FidParameters& parameters) {
    check_parameters(parameters, fid_parameter_table());
    return parameters;
}

}  // namespace elutra::model
