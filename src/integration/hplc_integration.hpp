#pragma once
// The per-sample loop of multi-channel (HPLC-MS) and General (single-channel)
// integration: settles the compound groups and their windows, reads every sample,
// aligns retention times, runs one analysis per sample and group, and after each
// sample writes its record "{sample name}.json", its row of "results_peak_area.csv"
// and one figure "{sample name}_{group name}.png" per group. A window the user
// moves in a figure serves that sample only; the configured windows are left as
// they were, so one sample's view never steers the next run unnoticed.
//
//   GdgtMetaSet set = get_gdgt("4");
//   auto result = hplc_integration("/data/run1", {.windows = std::ref(set.window),
//                                                 .gdgt_meta_set = &set, .edit_metadata = false});
//   // result.report tells which samples were saved and which compounds stayed empty.

#include <filesystem>
#include <functional>
#include <iostream>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "integration/folder_handling.hpp"
#include "model/closed_sets.hpp"
#include "model/gdgt_meta_set.hpp"
#include "model/peak_parameters.hpp"
#include "integration/group_analysis.hpp"
#include "integration/run_report.hpp"
#include "integration/sample_record.hpp"
#include "integration/window_params.hpp"

namespace elutra::integration {

// Where a run stands when a group's analysis opens: sample i of the samples this run
// integrates, and group j of the sample's groups (both counted from 1).
struct RunProgress {
    std::size_t sample_number = 0;
    std::size_t sample_count = 0;
    std::string sample_name;
    std::string group_name;
    std::size_t group_number = 0;
    std::size_t group_count = 0;
};

// May throw elutra::Cancelled to stop the run before the group opens.
using ProgressCallback = std::function<void(const RunProgress&)>;

// Every setting of a run, in the driver's order, with its default.
struct HplcIntegrationOptions {
    // true: the set's windows; false: ask on the console; a sequence: one window per group.
    WindowChoice windows = true;
    // Checked once when the run starts; General-only switches have no effect on multi-channel data.
    model::PeakParameters parameters;
    // The set to integrate. Absent: the presets, or the editor's answer when
    // edit_metadata is set.
    model::GdgtMetaSet* gdgt_meta_set = nullptr;
    bool edit_metadata = true;
    std::optional<model::SchemaType> schema_type;           // absent: the detected layout
    std::optional<std::string> time_column = "RT (min)";    // absent or empty: the detected column
    std::optional<std::vector<std::string>> single_channel_compounds;
    std::optional<std::string> single_channel_signal_column;
    // The caller's own General window: it receives the write-back. Absent: the time
    // range of the first 1000 rows of the first sample file.
    const model::TimeWindow* single_channel_window = nullptr;
    bool normalize_by_standard = false;
    std::optional<std::string> reference_trace;
    std::optional<std::string> reference_compound;  // accepted, not used
    std::optional<model::TimeWindow> reference_window;
    MessageCallback message_callback;
    ProgressCallback progress_callback;
    // Set: each sample's record and the write of its results row are handed over here instead of
    // written at once. A batch that writes files in the background calls write_row on this thread
    // once the record and figures are on disk, so a resumed run, which skips the samples in the
    // table, never skips one whose files are missing. finish_saving is called when the samples
    // end, or when an error stops the run, to save what was handed over.
    std::function<void(SampleRecord record, std::filesystem::path path, std::function<void()> write_row)> save_sample;
    std::function<void()> finish_saving;
    // The welcome, the picking instructions and the resume hints; a batch run, which nobody picks in,
    // leaves them out.
    bool show_introduction = true;
    // "Sample i of n" as each sample opens and its empty cells once saved; a batch run shows a
    // progress bar instead.
    bool list_samples = true;
};

// The part of a group's analysis that needs no GUI thread, done ahead of the group's turn on a
// worker thread; it returns the rest, which the driver calls in the group's turn. The request it
// gets carries no reference peaks (the samples before it are not done yet) and is_reference false.
using GroupPreparation = std::function<GroupAnalysis(const GroupAnalysisRequest&)>;

// What the driver talks to besides the files; the defaults are the analysis window,
// the compound metadata editor and the console.
struct IntegrationHooks {
    GroupAnalysis analyze_group;  // empty: analyze_in_window
    // Set: each sample is read, aligned and prepared when its turn nears, on worker threads, and
    // analyze_group is not used; a file that cannot be read stops the run at that sample.
    // Empty: every sample is read and aligned before the first analysis.
    GroupPreparation prepare_group;
    GdgtMetaEditor edit_metadata;  // empty: edit_gdgt_meta_qt
    std::istream* in = &std::cin;
    std::ostream* out = &std::cout;
};

struct HplcIntegrationResult {
    std::string folder_path;  // after quote removal
    std::filesystem::path output_folder;
    std::filesystem::path figures_folder;
    std::filesystem::path results_file_path;
    std::filesystem::path sample_path;
    model::GdgtMetaSet gdgt_meta_set;  // the set used
    model::SchemaType schema_type = model::SchemaType::multi_channel;
    std::string time_column;
    RunReport report;
};

// Fails with ValueError naming the first parameter out of its range, then with
// ValueError "A folder path is required for interactive integration."
// when folder_path is absent or empty; errors of layout detection, folder handling,
// window choice, import and normalization come before any analysis starts (with
// hooks.prepare_group, a sample's own import errors come in its turn). A
// cancelled analysis (elutra::Cancelled) passes through: samples finished before
// keep their record and row, the cancelled sample keeps the figures of the groups
// it finished and gets neither; the summary of what was saved is printed first.
// Samples already in the results table are skipped, and rows are appended to it as
// samples finish (on the disk for sure once the run ends); a resumed run takes its
// reference peaks from the record of the last sample saved. A compound that got
// neither a peak nor a "No peak" marker is an empty cell (NaN) in the results table.
HplcIntegrationResult hplc_integration(std::optional<std::string> folder_path, HplcIntegrationOptions options = {},
                                       const IntegrationHooks& hooks = {});

}  // namespace elutra::integration
