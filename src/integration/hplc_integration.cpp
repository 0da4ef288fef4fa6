#include "integration/hplc_integration.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <system_error>

#include "input/data_schema.hpp"
#include "input/import_data.hpp"
#include "input/time_normalization.hpp"
#include "integration/console_texts.hpp"
#include "integration/output_names.hpp"
#include "integration/reference_seed.hpp"
#include "integration/results_table.hpp"
#include "integration/sample_outputs.hpp"
#include "integration/sample_record.hpp"
#include "integration/smoothing_check.hpp"
#include "io/csv_reader.hpp"
#include "io/error.hpp"
#include "io/number_text.hpp"

namespace elutra::integration {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t window_preview_rows = 1000;

bool given(const std::optional<std::string>& text) { return text && !text->empty(); }

// [minimum, maximum] of the time column over the first rows of a sample file; the
// file's first column stands in when it has no column of that name.
model::TimeWindow preview_window(const fs::path& file, const std::string& time_column) {
    io::CsvReadOptions options;
    options.max_rows = window_preview_rows;
    const io::CsvTable table = io::read_csv(file, options);
    const io::CsvColumn* column = table.find(time_column);
    if (column == nullptr && !table.columns.empty()) {
        column = &table.columns.front();
    }
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    if (column != nullptr && !column->is_text) {
        for (const double t : column->numbers) {
            if (!std::isnan(t)) {
                low = std::min(low, t);
                high = std::max(high, t);
            }
        }
    }
    if (!(low <= high)) {
        throw ValueError("Could not find a time range in " + file.filename().string() +
                         ". Give the General window explicitly.");
    }
    return model::TimeWindow{io::Number(low), io::Number(high)};
}

// The one-group set of a General run. Its window is the caller's, or the time
// range of the first sample file.
std::optional<model::GdgtMetaSet> single_channel_set(const HplcIntegrationOptions& options,
                                                     const input::DataSchema& schema, const fs::path& folder,
                                                     const std::string& time_column) {
    const std::string signal =
        given(options.single_channel_signal_column) ? *options.single_channel_signal_column : schema.signal_columns.front();
    const model::TimeWindow window = options.single_channel_window != nullptr
                                         ? *options.single_channel_window
                                         : preview_window(folder / schema.csv_files.front(), time_column);
    std::vector<std::string> compounds;
    if (options.single_channel_compounds && !options.single_channel_compounds->empty()) {
        compounds = *options.single_channel_compounds;
    } else {
        compounds = {signal};
    }
    return input::build_single_channel_meta(signal, compounds, window);
}

// An analysis window needs finite bounds; a file may hold NaN.
void check_windows(const WindowInfo& windows, const model::GdgtMetaSet& set) {
    for (std::size_t group = 0; group < windows.size(); ++group) {
        const model::TimeWindow& window = windows.window(group);
        if (std::isnan(window.start) || std::isnan(window.end)) {
            throw ValueError("The window of the group '" + set.group_name(group) + "' is " +
                             model::window_text(window) + "; it must hold two numbers, start and end.");
        }
    }
}

// Single-channel samples have no reference trace to align them: their own time is the corrected time.
bool align_to_own_time(std::vector<input::SampleTable>& tables, const HplcIntegrationOptions&,
                       const std::string& time_column) {
    for (auto& table : tables) {
        const auto time = table.column(time_column);
        table.set_column("rt_corr", std::vector<double>(time.begin(), time.end()));
    }
    return true;
}

bool align_to_reference_trace(std::vector<input::SampleTable>& tables, const HplcIntegrationOptions& options,
                              const std::string& time_column) {
    return input::time_normalization(tables, {.enabled = options.normalize_by_standard,
                                              .reference_trace = options.reference_trace,
                                              .reference_window = options.reference_window,
                                              .time_column = time_column})
        .iref;
}

std::optional<model::GdgtMetaSet> caller_or_folder_set(const HplcIntegrationOptions&, const input::DataSchema&,
                                                       const fs::path&, const std::string&) {
    return std::nullopt;
}

// What a kind of data does differently in a run, chosen once from its schema type; a new kind of
// data is one more entry in run_shape().
struct RunShape {
    // The compound set the run builds for itself; none: the caller's set, else the folder's file.
    std::optional<model::GdgtMetaSet> (*own_set)(const HplcIntegrationOptions& options,
                                                 const input::DataSchema& schema, const fs::path& folder,
                                                 const std::string& time_column);
    // Fills each sample's "rt_corr"; true when the first sample is the reference the user picks.
    bool (*align_times)(std::vector<input::SampleTable>& tables, const HplcIntegrationOptions& options,
                        const std::string& time_column);
};

RunShape run_shape(model::SchemaType schema_type) {
    switch (schema_type) {
        case model::SchemaType::single_channel:
            return {.own_set = single_channel_set, .align_times = align_to_own_time};
        case model::SchemaType::multi_channel:
            return {.own_set = caller_or_folder_set, .align_times = align_to_reference_trace};
        case model::SchemaType::fid_text:
            break;
    }
    throw ValueError("FID data is integrated in the FID mode, not as HPLC or General data.");
}

// One run after its preparation: the samples, the groups, the outputs.
class SampleLoop {
public:
    SampleLoop(const FolderInfo& folder, const WindowInfo& windows, const GroupAnalysisSettings& settings,
               const GroupAnalysis& analyze, const HplcIntegrationOptions& options, std::ostream& out)
        : _folder(folder),
          _windows(windows),
          _settings(settings),
          _analyze(analyze),
          _progress(options.progress_callback),
          _before_results_row(options.before_results_row),
          _guides_the_user(options.show_introduction),
          _out(out) {}

    RunReport run(const std::vector<input::SampleTable>& tables, ResultsTable& results, bool is_reference) {
        RunReport report{.sample_count = tables.size(),
                         .results_file_path = _folder.results_file_path,
                         .figures_folder = _folder.figures_folder};
        std::vector<const input::SampleTable*> to_do;
        for (const auto& table : tables) {
            if (results.contains(table.sample_name())) {
                ++report.samples_skipped;
            } else {
                to_do.push_back(&table);
            }
        }
        _is_reference = is_reference;
        if (!to_do.empty()) {
            resume_reference(results, to_do.front()->sample_name());
        }
        try {
            for (std::size_t i = 0; i < to_do.size(); ++i) {
                _out << "Sample " << i + 1 << " of " << to_do.size() << ": " << to_do[i]->sample_name() << '\n'
                     << std::flush;
                report.samples.push_back(integrate_sample(*to_do[i], i, to_do.size(), results));
                write_missing_compounds(report.samples.back(), _out);
                _is_reference = false;
            }
        } catch (const Cancelled&) {
            report.stopped = true;
            write_run_summary(report, _out);
            throw;
        }
        return report;
    }

private:
    // Reference peaks are not kept between runs, so a run that resumes a folder takes them from the
    // record of the last sample the user finished; only a first run asks for every peak by hand.
    void resume_reference(const ResultsTable& results, const std::string& first_to_do) {
        if (!_is_reference || results.row_count() == 0) {
            return;
        }
        const std::string last = results.last_sample_name();
        analysis::PeakResults stored = reference_peaks_from_record(_folder.sample_path / record_file_name(last));
        if (stored.empty()) {
            if (_guides_the_user) {
                _out << "Warning: no stored peaks of " << last << " were found, so pick the peaks of " << first_to_do
                     << " by hand; the samples after it follow your picks.\n";
            }
            return;
        }
        _reference_peaks = std::move(stored);
        _is_reference = false;
        if (_guides_the_user) {
            _out << "Resuming: " << first_to_do << " opens with the peaks picked in " << last
                 << ", the last sample saved.\n";
        }
    }

    SampleOutcome integrate_sample(const input::SampleTable& table, std::size_t index, std::size_t count,
                                   ResultsTable& results) {
        const std::string& name = table.sample_name();
        ResultsRow row(name);
        SampleRecord record(name);
        SampleOutcome outcome{.sample_name = name};
        for (std::size_t group = 0; group < _windows.size(); ++group) {
            if (_progress) {
                _progress({.sample_number = index + 1,
                           .sample_count = count,
                           .sample_name = name,
                           .group_name = _folder.gdgt_meta_set().group_name(group),
                           .group_number = group + 1,
                           .group_count = _windows.size()});
            }
            integrate_group(table, group, row, record, outcome);
        }
        std::error_code error;
        fs::create_directories(_folder.sample_path, error);
        if (error) {
            throw WriteError("Could not create the folder " + _folder.sample_path.string() + ": " + error.message());
        }
        record.write(_folder.sample_path / record_file_name(name));
        if (_before_results_row) _before_results_row();
        results.append(row);
        results.write(_folder.results_file_path);
        return outcome;
    }

    void integrate_group(const input::SampleTable& table, std::size_t group, ResultsRow& row, SampleRecord& record,
                         SampleOutcome& sample) {
        const model::GdgtMetaSet& set = _folder.gdgt_meta_set();
        const std::string& name = table.sample_name();
        const model::TraceCompoundMap& gdgt_dict = _windows.GDGT_dict().at(group);
        const model::TimeWindow& window = _windows.window(group);
        static const analysis::PeakResults no_reference_peaks;
        const GroupAnalysisRequest request{table,
                                           set.Trace.at(group),
                                           window,
                                           gdgt_dict,
                                           name,
                                           _is_reference,
                                           _is_reference ? no_reference_peaks : _reference_peaks,
                                           _settings};
        const GroupAnalysisOutcome outcome = _analyze(request);

        const std::string group_name = set.group_name(group);
        if (!(window == outcome.window_bounds)) {
            // A window moved with 'w' serves this sample; the configured one stays for the next.
            _out << "The window of " << group_name << " was [" << io::format_double(outcome.window_bounds.start) << ", "
                 << io::format_double(outcome.window_bounds.end) << "] min for " << name
                 << " only; set it in Configure to keep it for later samples.\n";
        }
        if (_is_reference) {
            _reference_peaks.update(outcome.reference_peaks);
        } else if (outcome.t_pressed) {
            _reference_peaks.update(outcome.peak_results);
            _out << "Reference peaks updated using " << name << ".\n";
        }

        const std::vector<std::string> empty = add_group_outputs(group_name, gdgt_dict, outcome.peak_results, row, record);
        sample.not_integrated.insert(sample.not_integrated.end(), empty.begin(), empty.end());
        outcome.save_figure(_folder.figures_folder / figure_file_name(name, group_name));
    }

    const FolderInfo& _folder;
    const WindowInfo& _windows;
    const GroupAnalysisSettings& _settings;
    const GroupAnalysis& _analyze;
    const ProgressCallback& _progress;
    const std::function<void()>& _before_results_row;
    bool _guides_the_user;  // an interactive run: hints about what the windows will show
    std::ostream& _out;
    analysis::PeakResults _reference_peaks;  // from the reference sample or the last stored record
    bool _is_reference = true;
};

}  // namespace

HplcIntegrationResult hplc_integration(std::optional<std::string> folder_path, HplcIntegrationOptions options,
                                       const IntegrationHooks& hooks) {
    std::istream& in = *hooks.in;
    std::ostream& out = *hooks.out;
    model::PeakParameters parameters = model::checked(options.parameters);
    const SmoothingSettings smoothing =
        smoothing_check(parameters.smoothing_window, parameters.smoothing_factor, in, out);
    parameters.smoothing_window = smoothing.sw;
    parameters.smoothing_factor = smoothing.sf;
    if (smoothing.sf < 0) {
        throw ValueError("The smoothing factor must not be negative.");
    }
    if (!given(folder_path)) {
        throw ValueError("A folder path is required for interactive integration.");
    }
    // Quotes are removed before the layout is read too, so a quoted path works throughout.
    const std::string folder_text = without_quotes(*folder_path);
    const input::DataSchema schema = input::detect_data_schema(folder_text);
    const model::SchemaType schema_type = options.schema_type.value_or(schema.schema_type);
    const std::string time_column = given(options.time_column) ? *options.time_column : schema.time_column;
    if (options.show_introduction) {
        display_introduction_message(out);
    }

    const RunShape shape = run_shape(schema_type);
    std::optional<model::GdgtMetaSet> own_set = shape.own_set(options, schema, folder_text, time_column);
    FolderInfo folder = folder_handling(folder_text, own_set ? &*own_set : options.gdgt_meta_set, options.edit_metadata,
                                        hooks.edit_metadata, in, out);
    model::GdgtMetaSet& set = folder.gdgt_meta_set();
    const WindowInfo windows = hand_window_params(options.windows, folder.default_windows(), set, in, out);
    check_windows(windows, set);

    input::ImportedData imported =
        input::import_data(folder.results_file_path, folder.folder_path, folder.csv_files, windows.trace_ids(), time_column);
    const bool is_reference = shape.align_times(imported.data, options, time_column);

    ResultsTable results(imported.results_df);
    const GroupAnalysisSettings settings{.parameters = parameters,
                                         .run = {.time_column = time_column, .schema_type = schema_type},
                                         .message_callback = options.message_callback};
    const GroupAnalysis analyze = hooks.analyze_group ? hooks.analyze_group : GroupAnalysis(analyze_in_window);
    const RunReport report =
        SampleLoop(folder, windows, settings, analyze, options, out).run(imported.data, results, is_reference);
    if (!report.nothing_to_do()) {
        out << "Finished." << std::endl;
    }
    write_run_summary(report, out);

    return {.folder_path = folder.folder_path,
            .output_folder = folder.output_folder,
            .figures_folder = folder.figures_folder,
            .results_file_path = folder.results_file_path,
            .sample_path = folder.sample_path,
            .gdgt_meta_set = set,
            .schema_type = schema_type,
            .time_column = time_column,
            .report = report};
}

}  // namespace elutra::integration
