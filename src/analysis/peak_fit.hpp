#pragma once
// What quantifying one selected peak yields, by Gaussian fitting or by direct integration.

#include <array>
#include <limits>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace elutra::analysis {

inline constexpr std::string_view multi_gaussian_label = "Multi-Gaussian";
inline constexpr std::string_view single_gaussian_label = "Single-Gaussian";
inline constexpr std::string_view asymmetric_gaussian_label = "Asymmetric-Gaussian";
// A Gaussian convolved with an exponential decay; its parameters are the Gaussian's.
inline constexpr std::string_view tailing_gaussian_label = "Tailing-Gaussian";
inline constexpr std::string_view direct_label = "Direct";
inline constexpr std::string_view asymmetric_direct_label = "Asymmetric Direct";
inline constexpr std::string_view absent_label = "Absent";

// How far a quantified peak can be trusted, from what its quantification already holds.
struct FitQuality {
    // Root-mean-square residual of the model over the samples it was fitted to; NaN for a
    // measured segment, which no model was fitted to.
    double residual_rms = std::numeric_limits<double>::quiet_NaN();
    // Peak height over the trace's noise deviation; NaN where the noise could not be measured.
    double signal_to_noise = std::numeric_limits<double>::quiet_NaN();
    // A parameter of the peak's model ended on one of its fit bounds, so the bound, not the data,
    // decided it.
    bool at_bound = false;

    friend bool operator==(const FitQuality&, const FitQuality&) = default;
};

struct PeakFit {
    std::vector<double> curve_x;  // the drawn and stored curve, minutes
    std::vector<double> curve_y;
    double area = 0.0;            // signal units × minutes
    // Amplitude, centre, width; for the direct labels the width is the boundary-to-boundary span.
    std::array<double, 3> params{};
    // Standard uncertainties of the three parameters; absent when the model has none.
    std::optional<std::array<double, 3>> uncertainties;
    std::string model_type;
    FitQuality quality;
};

}  // namespace elutra::analysis
