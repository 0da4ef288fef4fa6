/*
 * Reopens the output folder of a finished run and integrates one of its samples again.
 * open_finished_folder derives every output path and reads the list of samples. reintegrate_sample
 * reads the results table, rebuilds the sample's aligned table and takes its earlier picks from
 * the sample's record. It runs the analysis of every group before it writes anything. Only then
 * does it write the figures, the record, the results table with that row replaced, and the audit
 * file.
 */
#include "integration/reintegration.hpp"

#include <algorithm>
#include <sstream>

#include "input/data_schema.hpp"
#include "input/import_data.hpp"
#include "input/time_normalization.hpp"
#include "integration/batch_audit.hpp"
#include "integration/folder_handling.hpp"
#include "integration/hplc_integration.hpp"
#include "integration/output_names.hpp"
#include "integration/reference_seed.hpp"
#include "integration/results_table.hpp"
#include "integration/sample_outputs.hpp"
#include "integration/sample_record.hpp"
#include "integration/smoothing_check.hpp"
#include "io/csv_reader.hpp"
#include "io/error.hpp"
#include "io/json.hpp"

namespace elutra::integration {
namespace fs = std::filesystem;

namespace {

// open_finished_folder accepts either this folder or the folder that contains it.
const char* const output_folder_name = "Output_Elutra";

// Sample names are read as text so they compare as text later. An absent name column gives an
// empty list rather than an error.
std::vector<std::string> sample_names(const fs::path& results_file) {
    io::CsvReadOptions read;
    read.text_columns = {std::string(input::sample_name_column)};
    const io::CsvTable table = io::read_csv(results_file, read);
    const io::CsvColumn* names = table.find(std::string(input::sample_name_column));
    return names != nullptr ? names->texts : std::vector<std::string>{};
}

// Uses the same read options as sample_names, so contains() compares the names the same way.
ResultsTable read_results(const fs::path& results_file) {
    io::CsvReadOptions read;
    read.text_columns = {std::string(input::sample_name_column)};
    return ResultsTable(io::read_csv(results_file, read));
}

// Matches on the file stem, so "S2" matches "S2.csv". The first match in the order of
// sample_csv_files wins.
std::string sample_file(const FinishedFolder& folder, const std::string& sample) {
    const std::vector<std::string> files = sample_csv_files(folder.sample_folder);
    const auto found =
        std::find_if(files.begin(), files.end(), [&](const std::string& file) { return fs::path(file).stem() == sample; });
    if (found == files.end()) {
        throw FileNotFound("The file of the sample " + sample + " is no longer in " + folder.sample_folder.string() +
                           ".");
    }
    return *found;
}

// Collects the traces of all groups once each, in order of first appearance: groups {A,B} and
// {B,C} give A, B, C.
std::vector<std::string> traces_of(const model::GdgtMetaSet& set) {
    std::vector<std::string> traces;
    for (const auto& group : set.Trace) {
        for (const auto& trace : group) {
            if (std::find(traces.begin(), traces.end(), trace) == traces.end()) traces.push_back(trace);
        }
    }
    return traces;
}

// The sample's table with "rt_corr" as its run had it: aligned on the folder's first sample.
input::SampleTable aligned_table(const model::Method& method, const FinishedFolder& folder, const std::string& file,
                                 const std::vector<std::string>& traces, const std::string& time_column) {
    // The folder's first sample is read alongside this one because time_normalization works on
    // both tables. When the sample is the first one, only one table is read.
    const std::string first = sample_csv_files(folder.sample_folder).front();
    std::vector<std::string> files{first};
    if (file != first) files.push_back(file);
    std::vector<input::SampleTable> tables = input::read_data_concurrently(folder.sample_folder, files, traces, time_column);
    // General mode does no alignment: "rt_corr" is a plain copy of the time column. The other
    // modes normalise, and only when the method has a normalization.
    if (method.mode == model::Mode::general) {
        const auto time = tables.back().column(time_column);
        tables.back().set_column("rt_corr", std::vector<double>(time.begin(), time.end()));
    } else {
        input::time_normalization(
            tables, {.enabled = method.normalization.has_value(),
                     .reference_trace = method.normalization ? std::optional(method.normalization->reference_trace)
                                                             : std::nullopt,
                     .reference_window = method.normalization ? method.normalization->reference_window : std::nullopt,
                     .time_column = time_column});
    }
    // The last table is the one returned.
    return std::move(tables.back());
}

GroupAnalysisSettings analysis_settings(const model::Method& method, const std::string& time_column,
                                        const ReintegrationOptions& options) {
    model::PeakParameters parameters = model::checked(method.peak_parameters);
    std::istringstream no_answers;  // a method's settings need no question
    // smoothing_check gets an empty input stream, so any question it asks finds no answer; its
    // messages go to options.out. The window and factor it settles on replace the method's values.
    const SmoothingSettings smoothing =
        smoothing_check(parameters.smoothing_window, parameters.smoothing_factor, no_answers, *options.out);
    parameters.smoothing_window = smoothing.sw;
    parameters.smoothing_factor = smoothing.sf;
    // General mode is analysed as a single channel and every other mode as multi-channel.
    const model::SchemaType schema_type =
        method.mode == model::Mode::general ? model::SchemaType::single_channel : model::SchemaType::multi_channel;
    return {.parameters = parameters,
            .run = {.time_column = time_column, .schema_type = schema_type},
            .message_callback = options.message_callback};
}

// The audit's view of one group: the compounds that got a peak, and those that did not.
GroupAudit group_audit(const std::string& sample, const std::vector<std::string>& traces,
                       const model::TraceCompoundMap& gdgt_dict, const analysis::PeakResults& peaks) {
    GroupAudit audit{.sample_name = sample, .traces = traces};
    for (const auto& [trace, carried] : gdgt_dict) {
        for (const auto& compound : model::compound_names(carried)) {
            const analysis::PeakRecord* record = peaks.find(compound);
            // A compound counts as found only if at least one of its model types differs from the
            // absent label. A record whose peaks are all absent goes to not_found, the same as a
            // missing record.
            const bool found = record != nullptr && std::any_of(record->model_type.begin(), record->model_type.end(),
                                                                [](const std::string& model) {
                                                                    return model != analysis::absent_label;
                                                                });
            if (found) {
                audit.peak_results.record(compound) = *record;
            } else {
                audit.not_found.push_back(compound);
            }
        }
    }
    return audit;
}

}  // namespace

// A path that already ends in "Output_Elutra" is used as it is; otherwise the folder is appended.
// The sample folder is always the parent: "/data/run1" gives "/data/run1/Output_Elutra" and a
// sample folder of "/data/run1".
FinishedFolder open_finished_folder(const fs::path& folder) {
    const fs::path output = folder.filename() == output_folder_name ? folder : folder / output_folder_name;
    FinishedFolder finished{.sample_folder = output.parent_path(),
                            .output_folder = output,
                            .results_file_path = output / "results_peak_area.csv",
                            .records_folder = output / "Individual Samples",
                            .figures_folder = output / "Figures_Elutra",
                            .samples = {}};
    // Checked before reading, so a folder that is not a finished run gets this message and not a
    // CSV read error.
    if (!fs::exists(finished.results_file_path)) {
        throw FileNotFound("There is no results table " + finished.results_file_path.string() +
                           ": open the folder of a finished HPLC or General run.");
    }
    finished.samples = sample_names(finished.results_file_path);
    return finished;
}

// Any missing or wrongly typed member of method_runs.json gives nullopt. The last element of
// "Runs" is taken as the last run.
std::optional<fs::path> last_method_path(const FinishedFolder& folder) {
    const fs::path runs_file = folder.output_folder / "method_runs.json";
    if (!fs::exists(runs_file)) return std::nullopt;
    const io::JsonDocument runs = io::read_json_file(runs_file);
    if (!runs.IsObject() || !runs.HasMember("Runs") || !runs["Runs"].IsArray() || runs["Runs"].Empty()) {
        return std::nullopt;
    }
    // Size() - 1 cannot wrap here, because an empty "Runs" already returned.
    const io::JsonValue& last = runs["Runs"][runs["Runs"].Size() - 1];
    if (!last.HasMember("Method") || !last["Method"].IsObject() || !last["Method"].HasMember("Path") ||
        !last["Method"]["Path"].IsString()) {
        return std::nullopt;
    }
    const fs::path path = last["Method"]["Path"].GetString();
    // A relative stored path is checked against the working directory.
    return fs::exists(path) ? std::optional(path) : std::nullopt;
}

ReintegrationResult reintegrate_sample(const model::Method& method, const FinishedFolder& folder,
                                       const std::string& sample, const ReintegrationOptions& options) {
    // Rejected before any file is read.
    if (method.mode == model::Mode::fid) {
        throw ValueError("An FID sample is integrated again in the FID mode, not here.");
    }
    // The results table is read first, so a sample it does not hold fails before any sample data
    // is read.
    ResultsTable results = read_results(folder.results_file_path);
    if (!results.contains(sample)) {
        throw ValueError("The results table " + folder.results_file_path.string() + " holds no row of " + sample + ".");
    }
    const model::GdgtMetaSet set = model::method_meta_set(method);
    const input::DataSchema schema = input::detect_data_schema(folder.sample_folder);
    // General mode takes the time column found in the folder's schema; the other modes take the
    // default of HplcIntegrationOptions.
    const std::string time_column =
        method.mode == model::Mode::general ? schema.time_column : *HplcIntegrationOptions{}.time_column;
    const input::SampleTable table =
        aligned_table(method, folder, sample_file(folder, sample), traces_of(set), time_column);
    const GroupAnalysisSettings settings = analysis_settings(method, time_column, options);
    // A missing or unreadable record gives empty picks, so the analysis starts with no earlier
    // picks.
    const analysis::PeakResults picks = reference_peaks_from_record(folder.records_folder / record_file_name(sample));
    // An empty analyze_group falls back to analyze_in_window.
    const GroupAnalysis analyze = options.analyze_group ? options.analyze_group : GroupAnalysis(analyze_in_window);

    // Every group first: a window closed before the end leaves every file of the sample as it was.
    std::vector<GroupAnalysisOutcome> outcomes;
    for (std::size_t group = 0; group < set.size(); ++group) {
        outcomes.push_back(analyze({table, set.Trace[group], set.window[group], set.GDGT_dict[group], sample,
                                    /*is_reference=*/false, picks, settings}));
    }

    ReintegrationResult result;
    ResultsRow row(sample);
    SampleRecord record(sample);
    const BatchOptions audit_options{.stamp = options.stamp, .out = options.out};
    BatchAudit audit(method, audit_options, folder.output_folder);
    for (std::size_t group = 0; group < set.size(); ++group) {
        const std::string group_name = set.group_name(group);
        // The compounds left empty are gathered, group by group, into not_integrated.
        const auto empty = add_group_outputs(group_name, set.GDGT_dict[group], outcomes[group].peak_results, row, record);
        result.not_integrated.insert(result.not_integrated.end(), empty.begin(), empty.end());
        // figure_file_name replaces separators in the sample and group names, so the figure stays
        // inside the figures folder.
        const fs::path figure = folder.figures_folder / figure_file_name(sample, group_name);
        outcomes[group].save_figure(figure);
        result.written.push_back(figure);
        // Each group is opened in the audit before its audit is added. The audit is flushed once,
        // after the last group.
        audit.begin_group({.sample_name = sample, .group_name = group_name});
        audit.add(group_audit(sample, set.Trace[group], set.GDGT_dict[group], outcomes[group].peak_results));
    }
    // The record is written first and then the results table. replace keeps the row's position and
    // every other row as read.
    result.written.push_back(folder.records_folder / record_file_name(sample));
    record.write(result.written.back());
    results.replace(row);
    results.write(folder.results_file_path);
    result.written.push_back(folder.results_file_path);
    audit.flush_sample();
    // The path listed is the audit file, named like the record, under "Audit".
    result.written.push_back(folder.output_folder / "Audit" / record_file_name(sample));
    return result;
}

}  // namespace elutra::integration
