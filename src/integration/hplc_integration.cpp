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
#include "integration/results_table.hpp"
#include "integration/sample_record.hpp"
#include "integration/smoothing_check.hpp"
#include "io/csv_reader.hpp"
#include "io/error.hpp"

namespace elutra::integration {
namespace fs = std::filesystem;

namespace {

constexpr std::size_t window_preview_rows = 1000;

bool given(const std::optional<std::string>& text) { return text && !text->empty(); }

// [minimum, maximum] of the time column over the first rows of a sample file; the
// file's first column stands in when it has no column of that name.
Window preview_window(const fs::path& file, const std::string& time_column) {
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
    return Window{io::Number(low), io::Number(high)};
}

// The one-group set of a General run. Its window is the caller's, or the time
// range of the first sample file.
GdgtMetaSet single_channel_set(const HplcIntegrationOptions& options, const input::DataSchema& schema,
                               const fs::path& folder, const std::string& time_column) {
    const std::string signal =
        given(options.single_channel_signal_column) ? *options.single_channel_signal_column : schema.signal_columns.front();
    const Window window = options.single_channel_window != nullptr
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

// An analysis window needs exactly a start and an end; the compound set does not check it.
void check_windows(const WindowInfo& windows, const GdgtMetaSet& set) {
    for (std::size_t group = 0; group < windows.size(); ++group) {
        const Window& window = windows.window(group);
        if (window.size() != 2 || std::isnan(window[0]) || std::isnan(window[1])) {
            throw ValueError("The window of the group '" + set.group_name(group) + "' is " + list_text(window) +
                             "; it must hold two numbers, start and end.");
        }
    }
}

// Keeps a bound's integer form when the user left it where it was.
void write_back(Window& window, const std::array<double, 2>& bounds) {
    for (std::size_t i = 0; i < 2; ++i) {
        if (window[i].value != bounds[i]) {
            window[i] = io::Number(bounds[i]);
        }
    }
}

void set_rt_corr_to_time(std::vector<input::SampleTable>& tables, const std::string& time_column) {
    for (auto& table : tables) {
        const auto time = table.column(time_column);
        table.set_column("rt_corr", std::vector<double>(time.begin(), time.end()));
    }
}

GroupAnalysisSettings analysis_settings(const HplcIntegrationOptions& options, const SmoothingSettings& smoothing,
                                        const std::string& schema_type, const std::string& time_column) {
    return {
        .gaus_iterations = options.gaus_iterations,
        .max_peaks = options.peak_neighborhood_n,
        .sw = smoothing.sw,
        .sf = smoothing.sf,
        .max_PA = options.maximum_peak_amplitude,
        .min_PA = options.minimum_peak_amplitude,
        .pk_sns = options.peak_boundary_derivative_sensitivity,
        .pk_pr = options.peak_prominence,
        .cheers = options.cheers,
        .debug = options.debug,
        .time_column = time_column,
        .schema_type = schema_type,
        .use_asymmetric_peak_integration = options.use_asymmetric_peak_integration,
        .enable_peak_deconvolution = options.enable_peak_deconvolution,
        .clip_negative_amplitudes = options.clip_negative_amplitudes,
        .message_callback = options.message_callback,
    };
}

// One run after its preparation: the samples, the groups, the outputs.
class SampleLoop {
public:
    SampleLoop(const FolderInfo& folder, const WindowInfo& windows, const GroupAnalysisSettings& settings,
               const GroupAnalysis& analyze, Window* caller_window, std::ostream& out)
        : _folder(folder), _windows(windows), _settings(settings), _analyze(analyze), _caller_window(caller_window),
          _out(out) {}

    void run(const std::vector<input::SampleTable>& tables, ResultsTable& results, bool is_reference) {
        _is_reference = is_reference;
        for (const auto& table : tables) {
            if (results.contains(table.sample_name())) {
                continue;
            }
            integrate_sample(table, results);
            _is_reference = false;
        }
    }

private:
    void integrate_sample(const input::SampleTable& table, ResultsTable& results) {
        const std::string& name = table.sample_name();
        ResultsRow row(name);
        SampleRecord record(name);
        for (std::size_t group = 0; group < _windows.size(); ++group) {
            integrate_group(table, group, row, record);
        }
        std::error_code error;
        fs::create_directories(_folder.sample_path, error);
        if (error) {
            throw WriteError("Could not create the folder " + _folder.sample_path.string() + ": " + error.message());
        }
        record.write(_folder.sample_path / record_file_name(name));
        results.append(row);
        results.write(_folder.results_file_path);
    }

    void integrate_group(const input::SampleTable& table, std::size_t group, ResultsRow& row, SampleRecord& record) {
        const GdgtMetaSet& set = _folder.gdgt_meta_set();
        const std::string& name = table.sample_name();
        const TraceCompoundMap& gdgt_dict = _windows.GDGT_dict().at(group);
        Window& window = _windows.window(group);
        static const analysis::PeakResults no_reference_peaks;
        const GroupAnalysisRequest request{table,
                                           set.Trace.at(group),
                                           {window[0], window[1]},
                                           gdgt_dict,
                                           name,
                                           _is_reference,
                                           _is_reference ? no_reference_peaks : _reference_peaks,
                                           _settings};
        const GroupAnalysisOutcome outcome = _analyze(request);

        write_back(window, outcome.window_bounds);
        if (_caller_window != nullptr && &window == &_folder.default_windows().front()) {
            *_caller_window = window;
        }
        if (_is_reference) {
            _reference_peaks.update(outcome.reference_peaks);
        } else if (outcome.t_pressed) {
            _reference_peaks.update(outcome.peak_results);
            _out << "Reference peaks updated using " << name << ".\n";
        }

        const std::string group_name = set.group_name(group);
        record.begin_group(group_name);
        for (const auto& [trace, carried] : gdgt_dict) {
            for (const auto& compound : compound_names(carried)) {
                const analysis::PeakRecord* found = outcome.peak_results.find(compound);
                row.set(compound, found != nullptr && !found->area.empty() ? found->area.front() : 0.0);
                record.set_compound(compound, found);
            }
        }
        outcome.save_figure(_folder.figures_folder / figure_file_name(name, group_name));
    }

    const FolderInfo& _folder;
    const WindowInfo& _windows;
    const GroupAnalysisSettings& _settings;
    const GroupAnalysis& _analyze;
    Window* _caller_window;
    std::ostream& _out;
    analysis::PeakResults _reference_peaks;  // filled from the reference sample, never stored
    bool _is_reference = true;
};

}  // namespace

HplcIntegrationResult hplc_integration(std::optional<std::string> folder_path, HplcIntegrationOptions options,
                                       const IntegrationHooks& hooks) {
    std::istream& in = *hooks.in;
    std::ostream& out = *hooks.out;
    const SmoothingSettings smoothing = smoothing_check(options.smoothing_window, options.smoothing_factor, in, out);
    if (smoothing.sf < 0) {
        throw ValueError("The smoothing factor must not be negative.");
    }
    if (!given(folder_path)) {
        throw ValueError("A folder path is required for interactive integration.");
    }
    // Quotes are removed before the layout is read too, so a quoted path works throughout.
    const std::string folder_text = without_quotes(*folder_path);
    const input::DataSchema schema = input::detect_data_schema(folder_text);
    const std::string schema_type = given(options.schema_type) ? *options.schema_type : schema.schema_type;
    const std::string time_column = given(options.time_column) ? *options.time_column : schema.time_column;
    display_introduction_message(out);

    const bool single = schema_type == "single_channel";
    std::optional<GdgtMetaSet> general_set;
    GdgtMetaSet* given_set = options.gdgt_meta_set;
    if (single) {
        options.normalize_by_standard = false;
        options.reference_trace.reset();
        options.reference_compound.reset();
        options.reference_window.reset();
        options.edit_metadata = false;
        general_set = single_channel_set(options, schema, folder_text, time_column);
        given_set = &*general_set;
    }
    FolderInfo folder = folder_handling(folder_text, given_set, options.edit_metadata, hooks.edit_metadata, in, out);
    GdgtMetaSet& set = folder.gdgt_meta_set();
    const WindowInfo windows = hand_window_params(options.windows, folder.default_windows(), set, in, out);
    check_windows(windows, set);

    input::ImportedData imported =
        input::import_data(folder.results_file_path, folder.folder_path, folder.csv_files, windows.trace_ids(), time_column);
    bool is_reference = true;
    if (single) {
        set_rt_corr_to_time(imported.data, time_column);
    } else {
        is_reference = input::time_normalization(imported.data, {.enabled = options.normalize_by_standard,
                                                                 .reference_trace = options.reference_trace,
                                                                 .reference_window = options.reference_window,
                                                                 .time_column = time_column})
                           .iref;
    }

    ResultsTable results(imported.results_df);
    const GroupAnalysisSettings settings = analysis_settings(options, smoothing, schema_type, time_column);
    const GroupAnalysis analyze = hooks.analyze_group ? hooks.analyze_group : GroupAnalysis(analyze_in_window);
    Window* caller_window = single ? options.single_channel_window : nullptr;
    SampleLoop(folder, windows, settings, analyze, caller_window, out).run(imported.data, results, is_reference);
    out << "Finished." << std::endl;

    return {.folder_path = folder.folder_path,
            .output_folder = folder.output_folder,
            .figures_folder = folder.figures_folder,
            .results_file_path = folder.results_file_path,
            .sample_path = folder.sample_path,
            .gdgt_meta_set = set,
            .schema_type = schema_type,
            .time_column = time_column};
}

}  // namespace elutra::integration
