#pragma once
// One analysis of one sample and one compound group, as the integration driver
// sees it: what it hands over and what it gets back. By default the analysis is
// the interactive GDGTAnalyzer window; tests and other front ends can put their
// own analysis in its place.

#include <array>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/peak_records.hpp"
#include "input/sample_table.hpp"
#include "integration/gdgt_meta_set.hpp"

namespace elutra::integration {

using MessageCallback = std::function<void(const std::string&)>;

// The analysis settings that stay the same for a whole run.
struct GroupAnalysisSettings {
    std::size_t gaus_iterations = 4000;
    std::size_t max_peaks = 10;
    int sw = 9;
    int sf = 3;
    std::optional<double> max_PA;  // NOLINT(readability-identifier-naming)
    std::optional<double> min_PA;  // NOLINT(readability-identifier-naming)
    double pk_sns = 0.01;
    double pk_pr = 2.0;
    bool cheers = false;
    bool debug = false;
    std::string time_column = "RT (min)";
    std::string schema_type = "multi_channel";
    bool use_asymmetric_peak_integration = false;
    bool enable_peak_deconvolution = true;
    bool clip_negative_amplitudes = true;
    MessageCallback message_callback;
};

struct GroupAnalysisRequest {
    const input::SampleTable& table;
    const std::vector<std::string>& traces;
    std::array<double, 2> window_bounds;
    const TraceCompoundMap& gdgt_dict;
    const std::string& sample_name;
    bool is_reference;
    const analysis::PeakResults& reference_peaks;  // empty for the reference sample
    const GroupAnalysisSettings& settings;
};

struct GroupAnalysisOutcome {
    analysis::PeakResults peak_results;     // only compounds that got a peak or marker
    analysis::PeakResults reference_peaks;  // the analysis's reference map
    bool t_pressed = false;                 // these results shall replace the group's reference peaks
    std::array<double, 2> window_bounds{};  // the display window the user left
    // Writes the figure as a PNG file (replacing it) and closes the figure.
    std::function<void(const std::filesystem::path&)> save_figure;
};

// Throws elutra::Cancelled when the user stops the analysis.
using GroupAnalysis = std::function<GroupAnalysisOutcome(const GroupAnalysisRequest&)>;

// Opens a GDGTAnalyzer window on the request and waits for the user.
GroupAnalysisOutcome analyze_in_window(const GroupAnalysisRequest& request);

}  // namespace elutra::integration
