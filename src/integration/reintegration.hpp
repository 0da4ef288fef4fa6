#pragma once
// Re-integration of one sample of a finished HPLC or General folder: its analysis opens again with
// the picks its record holds, the user corrects what needs correcting, and only that sample's
// outputs are written again: its row of the results table (in its place), its record, its figures
// and its audit file. Every other row and file stays as it was, byte for byte.
//
//   const FinishedFolder finished = open_finished_folder("/data/run1");
//   reintegrate_sample(model::load_method("m.json"), finished, "S2", {.stamp = stamp});

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "integration/group_analysis.hpp"
#include "model/method.hpp"

namespace elutra::integration {

// The outputs of a finished run, read back.
struct FinishedFolder {
    std::filesystem::path sample_folder;  // the folder of sample files
    std::filesystem::path output_folder;  // its "Output_Elutra"
    std::filesystem::path results_file_path;
    std::filesystem::path records_folder;
    std::filesystem::path figures_folder;
    std::vector<std::string> samples;  // the samples of the results table, in its order
};

// folder: the sample folder or its "Output_Elutra". FileNotFound when there is no results table.
FinishedFolder open_finished_folder(const std::filesystem::path& folder);

// The method file of the folder's last method run when it is still there, as its runs list names it.
std::optional<std::filesystem::path> last_method_path(const FinishedFolder& folder);

struct ReintegrationOptions {
    model::MethodStamp stamp;     // what the sample's audit file records of how it was made
    GroupAnalysis analyze_group;  // empty: the analysis window, where the user corrects the picks
    MessageCallback message_callback;
    std::ostream* out = &std::cout;
};

struct ReintegrationResult {
    std::vector<std::string> not_integrated;      // compounds left as empty cells
    std::vector<std::filesystem::path> written;  // the files written again
};

// method: the settings, groups, traces and alignment the folder was integrated with; the picks are
// the sample's own, from its record. ValueError for an FID method or a sample the results table
// does not hold; FileNotFound when the sample's file is gone. Cancelled when the user closes a
// window: nothing of the sample is written then.
ReintegrationResult reintegrate_sample(const model::Method& method, const FinishedFolder& folder,
                                       const std::string& sample, const ReintegrationOptions& options);

}  // namespace elutra::integration
