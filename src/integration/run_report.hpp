#pragma once
// What one run of the integration driver did, and the summary it prints at its end,
// so a user sees which samples were saved where and which cells stayed empty.

#include <cstddef>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

namespace elutra::integration {

struct SampleOutcome {
    std::string sample_name;
    std::vector<std::string> not_integrated;  // compounds with neither a peak nor a "No peak" marker
};

struct RunReport {
    std::size_t sample_count = 0;    // sample files in the folder
    std::size_t samples_skipped = 0;  // already in the results table when the run began
    std::vector<SampleOutcome> samples;  // integrated and saved in this run, in order
    std::filesystem::path results_file_path;
    std::filesystem::path figures_folder;
    bool stopped = false;  // the user closed an analysis window or cancelled the run

    // True when every sample of the folder was already done before the run.
    [[nodiscard]] bool nothing_to_do() const { return !stopped && samples.empty() && samples_skipped == sample_count; }
};

// "Warning: {sample} has no area for {a}, {b}; their cells stay empty." for a sample
// that left compounds out; nothing for a complete one.
void write_missing_compounds(const SampleOutcome& sample, std::ostream& out);

// The closing lines of a run: how many samples were saved (or that nothing was left to
// do), the results file, the figures folder and every sample's missing compounds.
void write_run_summary(const RunReport& report, std::ostream& out);

}  // namespace elutra::integration
