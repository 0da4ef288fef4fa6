#pragma once
// The analyzer's settings that the peak computations read, made from a run's parameter set; their
// defaults are the parameter set's own.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "model/closed_sets.hpp"
#include "model/gdgt_meta_set.hpp"
#include "model/peak_parameters.hpp"

namespace elutra::analysis {

inline constexpr model::PeakParameters peak_defaults{};

// Savitzky–Golay window length and polynomial order (`smoothing_params` = [sw, sf]).
struct SmoothingParams {
    std::size_t window = static_cast<std::size_t>(peak_defaults.smoothing_window);
    std::size_t order = static_cast<std::size_t>(peak_defaults.smoothing_factor);
};

struct AnalyzerSettings {
    // model evaluations allowed per curve fit
    std::size_t gi = static_cast<std::size_t>(peak_defaults.gaus_iterations);
    // neighbourhood cap, raised to 3 when lower
    std::size_t max_peaks_for_neighborhood = static_cast<std::size_t>(peak_defaults.peak_neighborhood_n);
    SmoothingParams smoothing_params;
    double pk_sns = peak_defaults.peak_boundary_derivative_sensitivity;  // slope threshold of the boundary search
    double pk_pr = peak_defaults.peak_prominence;                        // minimum peak prominence
    std::optional<double> max_peak_amp = peak_defaults.maximum_peak_amplitude;  // absent: no upper limit
    std::optional<double> min_peak_amp = peak_defaults.minimum_peak_amplitude;  // absent: automatic threshold
    bool debug = peak_defaults.debug;
    std::string time_column = "RT (min)";
    model::SchemaType schema_type = model::SchemaType::multi_channel;
    bool use_asymmetric_peak_integration = peak_defaults.use_asymmetric_peak_integration;
    bool enable_peak_deconvolution = peak_defaults.enable_peak_deconvolution;
    bool clip_negative_amplitudes = peak_defaults.clip_negative_amplitudes;

    // Direct integration replaces fitting only for single-channel data with deconvolution off.
    [[nodiscard]] bool integrates_directly() const {
        return schema_type == model::SchemaType::single_channel && !enable_peak_deconvolution;
    }
};

// The engine's view of a run's parameters: the one place they are copied into it.
inline AnalyzerSettings analyzer_settings(const model::PeakParameters& parameters, std::string time_column,
                                          model::SchemaType schema_type) {
    return {.gi = static_cast<std::size_t>(parameters.gaus_iterations),
            .max_peaks_for_neighborhood = static_cast<std::size_t>(parameters.peak_neighborhood_n),
            .smoothing_params = {static_cast<std::size_t>(parameters.smoothing_window),
                                 static_cast<std::size_t>(parameters.smoothing_factor)},
            .pk_sns = parameters.peak_boundary_derivative_sensitivity,
            .pk_pr = parameters.peak_prominence,
            .max_peak_amp = parameters.maximum_peak_amplitude,
            .min_peak_amp = parameters.minimum_peak_amplitude,
            .debug = parameters.debug,
            .time_column = std::move(time_column),
            .schema_type = schema_type,
            .use_asymmetric_peak_integration = parameters.use_asymmetric_peak_integration,
            .enable_peak_deconvolution = parameters.enable_peak_deconvolution,
            .clip_negative_amplitudes = parameters.clip_negative_amplitudes};
}

// The compound set's own mapping types, so the driver passes its entries unchanged.
using model::TraceCompoundMap;
using model::TraceCompounds;

}  // namespace elutra::analysis
