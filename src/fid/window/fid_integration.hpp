#pragma once
// The FID integration run: import a folder of GC-FID text exports, let the user label the wanted
// peaks once on the first new sample (or take the stored labels), integrate every new sample
// automatically or by hand, and save each sample to "FID_output.json" and both result tables as
// soon as it is done. A rerun integrates only exports whose samples the result file does not hold
// with results. Only the sample in hand is held in memory, so a folder of any size can be run.
// Samples are labelled, integrated and stored in name order ("S2" before "S10"), and the run
// ends with the paths of its result files.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>

#include "fid/clustering.hpp"
#include "fid/window/manual_integration.hpp"
#include "fid/window/peak_id_window.hpp"
#include "fid/window/peak_labels.hpp"
#include "fid/run_data.hpp"
#include "model/fid_parameters.hpp"
#include "model/method.hpp"

namespace elutra::fid {

// Where the run talks to the user. Every part can be replaced (scripts, tests).
struct FidInteraction {
    std::ostream* out = &std::cout;
    std::istream* in = &std::cin;  // the folder prompt when no folder is given
    PeakIdPrompts peak_id_prompts{};
    std::function<void(FID_Peak_ID&)> on_peak_id_window{};  // called once the window is shown
    ManualWindowHook on_manual_window{};                    // called for every manual window
    // Called before each sample is integrated: its number (from 1), the count and its name.
    // May throw Cancelled to stop the run there; samples saved before stay saved.
    std::function<void(std::size_t, std::size_t, const std::string&)> on_sample{};
};

struct FidIntegrationOptions {
    bool peak_labels = false;                     // with manual_peak_integration: use "peak_labels.json"
    std::optional<Categorization> categorized{};  // integrate cluster by cluster
    std::optional<std::filesystem::path> folder_path{};  // none: asked on the console
    bool manual_peak_integration = false;
    model::FidParameters settings;  // checked when the run starts
    // A method's labels with their times: every sample is integrated against them automatically,
    // with no identification window.
    std::vector<model::MethodLabel> method_labels{};
};

// Runs a whole FID integration. Throws Cancelled when the folder has no ".txt" file, when the peak
// identification window is closed without "Finished" or when a manual window is left with "Exit";
// FileNotFound "Expected peak_labels.json in {path}" when stored labels are asked for and missing;
// ValueError naming the first setting out of its range; other errors of a sample end the run
// (samples saved before stay saved).
void integration(const FidIntegrationOptions& options = {}, const FidInteraction& interaction = {});

// Sample names with runs of digits compared as numbers: "S2" before "S10", "02" before "05".
bool sample_name_before(const std::string& a, const std::string& b);

// Labels the run (a method's labels, stored labels or the identification window on the first sample
// to do), then
// integrates every sample of data_dict without "Processed Data", saving it to the result file and
// the tables in output_path after each one.
void FID_integration_backend(RunData data_dict, const std::string& time_column, const std::string& signal_column,
                             const std::filesystem::path& output_path, const std::filesystem::path& figures_path,
                             const model::FidParameters& settings, bool manual = false,
                             const std::optional<PeakLabelData>& peak_labels = std::nullopt,
                             const FidInteraction& interaction = {},
                             const std::vector<model::MethodLabel>& method_labels = {});

}  // namespace elutra::fid
