#pragma once
// One analysis of one sample and one compound group, as the integration driver
// sees it: what it hands over and what it gets back. By default the analysis is
// the interactive GDGTAnalyzer window; tests and other front ends can put their
// own analysis in its place.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/analyzer_settings.hpp"
#include "analysis/peak_records.hpp"
#include "input/sample_table.hpp"
#include "model/gdgt_meta_set.hpp"
#include "model/peak_parameters.hpp"

namespace elutra::integration {

using MessageCallback = std::function<void(const std::string&)>;

// The analysis settings that stay the same for a whole run.
struct GroupAnalysisSettings {
    model::PeakParameters parameters;  // checked, with the smoothing the console check settled
    analysis::RunContext run;
    MessageCallback message_callback;
};

struct GroupAnalysisRequest {
    const input::SampleTable& table;
    const std::vector<std::string>& traces;
    model::TimeWindow window_bounds;
    const model::TraceCompoundMap& gdgt_dict;
    const std::string& sample_name;
    bool is_reference;
    const analysis::PeakResults& reference_peaks;  // empty for the reference sample
    const GroupAnalysisSettings& settings;
};

struct GroupAnalysisOutcome {
    analysis::PeakResults peak_results;     // only compounds that got a peak or marker
    analysis::PeakResults reference_peaks;  // the analysis's reference map
    bool t_pressed = false;                 // these results shall replace the group's reference peaks
    model::TimeWindow window_bounds;        // the display window the user left
    // Writes the figure as a PNG file (replacing it) and closes the figure.
    std::function<void(const std::filesystem::path&)> save_figure;
};

// Throws elutra::Cancelled when the user stops the analysis.
using GroupAnalysis = std::function<GroupAnalysisOutcome(const GroupAnalysisRequest&)>;

// Opens a GDGTAnalyzer window on the request and waits for the user.
GroupAnalysisOutcome analyze_in_window(const GroupAnalysisRequest& request);

}  // namespace elutra::integration
