#pragma once
// The analyzer's settings that the peak computations read, with the integration defaults.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace elutra::analysis {

inline constexpr std::string_view multi_channel = "multi_channel";
inline constexpr std::string_view single_channel = "single_channel";

// Savitzky–Golay window length and polynomial order (`smoothing_params` = [sw, sf]).
struct SmoothingParams {
    std::size_t window = 9;
    std::size_t order = 3;
};

struct AnalyzerSettings {
    std::size_t gi = 4000;                         // model evaluations allowed per curve fit
    std::size_t max_peaks_for_neighborhood = 10;   // neighbourhood cap, raised to 3 when lower
    SmoothingParams smoothing_params;
    double pk_sns = 0.01;                          // slope threshold of the asymmetric boundary search
    double pk_pr = 2.0;                            // minimum peak prominence
    std::optional<double> max_peak_amp;            // absent: no upper limit
    std::optional<double> min_peak_amp;            // absent: automatic threshold
    bool debug = false;
    std::string time_column = "RT (min)";
    std::string schema_type = std::string(multi_channel);
    bool use_asymmetric_peak_integration = false;
    bool enable_peak_deconvolution = true;
    bool clip_negative_amplitudes = true;

    // Direct integration replaces fitting only for single-channel data with deconvolution off.
    [[nodiscard]] bool integrates_directly() const {
        return schema_type == single_channel && !enable_peak_deconvolution;
    }
};

// The compound(s) one trace carries: one name, or several in elution order. The same shape as the
// compound set's mapping, so the driver passes its entries unchanged.
using TraceCompounds = std::variant<std::string, std::vector<std::string>>;
using TraceCompoundMap = std::vector<std::pair<std::string, TraceCompounds>>;

}  // namespace elutra::analysis
