#pragma once
// What the analyzer's peak computations read: the run's parameter set as it is, the few facts of
// the run that are not parameters, and the smoothing in the engine's own units.

#include <cstddef>
#include <string>

#include "model/closed_sets.hpp"
#include "model/gdgt_meta_set.hpp"
#include "model/peak_parameters.hpp"

namespace elutra::analysis {

inline constexpr model::PeakParameters peak_defaults{};

// Savitzky–Golay window length and polynomial order.
struct SmoothingParams {
    std::size_t window = static_cast<std::size_t>(peak_defaults.smoothing_window);
    std::size_t order = static_cast<std::size_t>(peak_defaults.smoothing_factor);
};

// The smoothing the parameters ask for.
[[nodiscard]] inline SmoothingParams smoothing_params(const model::PeakShapeParameters& parameters) {
    return {static_cast<std::size_t>(parameters.smoothing_window),
            static_cast<std::size_t>(parameters.smoothing_factor)};
}

// What the analyzer knows of a run besides its parameters.
struct RunContext {
    std::string time_column = "RT (min)";
    model::SchemaType schema_type = model::SchemaType::multi_channel;
};

// Direct integration replaces fitting only for single-channel data with deconvolution off.
[[nodiscard]] inline bool integrates_directly(const model::PeakParameters& parameters, const RunContext& run) {
    return run.schema_type == model::SchemaType::single_channel && !parameters.enable_peak_deconvolution;
}

// The compound set's own mapping types, so the driver passes its entries unchanged.
using model::TraceCompoundMap;
using model::TraceCompounds;

}  // namespace elutra::analysis
