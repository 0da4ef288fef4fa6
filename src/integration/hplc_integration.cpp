/*
 * Drives one interactive integration run over a folder of samples. hplc_integration settles the
 * smoothing settings on the console and detects the folder's schema. It then picks a RunShape by
 * schema type (which compound set to build and how to fill "rt_corr") and obtains the folder setup
 * and the group windows. A SampleLoop gets the samples in one of two ways: all imported and
 * aligned up front, or, when a prepare_group hook is given, through a SampleFeed that reads,
 * aligns and prepares each sample. SampleLoop skips samples already in the results table and runs
 * every group's analysis on each remaining sample. It carries the reference peaks from sample to
 * sample, writes each sample's record, row and figures, and saves the results table at the end or
 * on cancellation.
 */
#include "integration/hplc_integration.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <system_error>

#include "input/data_schema.hpp"
#include "input/import_data.hpp"
#include "input/time_normalization.hpp"
#include "integration/console_texts.hpp"
#include "integration/output_names.hpp"
#include "integration/reference_seed.hpp"
#include "integration/results_table.hpp"
#include "integration/sample_feed.hpp"
#include "integration/sample_outputs.hpp"
#include "integration/sample_record.hpp"
#include "integration/smoothing_check.hpp"
#include "io/csv_reader.hpp"
#include "io/error.hpp"
#include "io/number_text.hpp"

namespace elutra::integration {
namespace fs = std::filesystem;

namespace {

// The range comes from at most this many rows, so times later in a long file can fall outside the
// previewed window.
constexpr std::size_t window_preview_rows = 1000;

// An absent option and an empty string both count as not given.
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
    // The loop starts from an empty range (+inf, -inf) and skips NaN. For example, times [NaN,
    // 0.5, 2.0] give [0.5, 2.0].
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
    // Written as a negation so it also fires when no number was seen: no column, a text column or
    // only NaN all leave low above high.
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
    // The file is only opened for a preview when the caller gave no window.
    const model::TimeWindow window = options.single_channel_window != nullptr
                                         ? *options.single_channel_window
                                         : preview_window(folder / schema.csv_files.front(), time_column);
    std::vector<std::string> compounds;
    // An empty compound list counts as none, and the signal column's own name becomes the single
    // compound.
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
        // One group with a NaN bound stops the run before any sample is opened.
        if (std::isnan(window.start) || std::isnan(window.end)) {
            throw ValueError("The window of the group '" + set.group_name(group) + "' is " +
                             model::window_text(window) + "; it must hold two numbers, start and end.");
        }
    }
}

using SampleAligner = std::function<void(input::SampleTable&)>;

// Single-channel samples have no reference trace to align them: their own time is the corrected time.
SampleAligner align_to_own_time(const input::SampleTable&, const HplcIntegrationOptions&,
                                const std::string& time_column) {
    // The column name is captured by value because the closure runs later, when the caller's
    // reference may no longer be valid.
    return [time_column](input::SampleTable& table) {
        const auto time = table.column(time_column);
        // Copying the time into "rt_corr" lets later steps read the same column whatever the
        // schema.
        table.set_column("rt_corr", std::vector<double>(time.begin(), time.end()));
    };
}

SampleAligner align_to_reference_trace(const input::SampleTable& first, const HplcIntegrationOptions& options,
                                       const std::string& time_column) {
    // The alignment is built once from the first sample. The shared pointer lets every copy of the
    // closure (prepare_ahead copies it into each feed task) use that one object.
    auto alignment = std::make_shared<const input::TimeAlignment>(
        first, input::TimeNormalizationSettings{.enabled = options.normalize_by_standard,
                                                .reference_trace = options.reference_trace,
                                                .reference_window = options.reference_window,
                                                .time_column = time_column});
    return [alignment](input::SampleTable& table) { alignment->align(table); };
}

// Returning nullopt makes hplc_integration pass options.gdgt_meta_set to folder_handling, as the
// RunShape comment describes.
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
    // What fills a sample's "rt_corr", settled on the run's first sample.
    SampleAligner (*aligner)(const input::SampleTable& first, const HplcIntegrationOptions& options,
                             const std::string& time_column);
};

// fid_text breaks out of the switch to the throw, and so does any value the switch does not list.
RunShape run_shape(model::SchemaType schema_type) {
    switch (schema_type) {
        case model::SchemaType::single_channel:
            return {.own_set = single_channel_set, .aligner = align_to_own_time};
        case model::SchemaType::multi_channel:
            return {.own_set = caller_or_folder_set, .aligner = align_to_reference_trace};
        case model::SchemaType::fid_text:
            break;
    }
    throw ValueError("FID data is integrated in the FID mode, not as HPLC or General data.");
}

// The samples to integrate, handed over in order.
using NextSample = std::function<PreparedSample()>;
// Opens the samples at these places of the folder's sample list.
using OpenSamples = std::function<NextSample(const std::vector<std::size_t>& to_do)>;

// The groups of a run, and what an analysis of one of them is asked.
struct RunGroups {
    // These are references to locals of hplc_integration, so RunGroups and every request it builds
    // must not outlive that call.
    const FolderInfo& folder;
    const WindowInfo& windows;
    const GroupAnalysisSettings& settings;

    [[nodiscard]] std::size_t size() const { return windows.size(); }

    [[nodiscard]] GroupAnalysisRequest request(const input::SampleTable& table, std::size_t group, bool is_reference,
                                               const analysis::PeakResults& reference_peaks) const {
        // The group index selects the same position in the meta set's Trace list, the windows and
        // the compound dicts; .at throws std::out_of_range for an index past the end.
        return {table,
                folder.gdgt_meta_set().Trace.at(group),
                windows.window(group),
                windows.GDGT_dict().at(group),
                table.sample_name(),
                is_reference,
                reference_peaks,
                settings};
    }
};

// Samples read and aligned before the first analysis, handed over as they are.
OpenSamples hand_over(std::vector<input::SampleTable>& tables) {
    // The tables are captured by reference and each call moves one out, so each index can be
    // handed over only once. With to_do [1, 3], the first call gives tables[1], the second
    // tables[3], and a third throws from .at.
    return [&tables](const std::vector<std::size_t>& to_do) -> NextSample {
        return [&tables, to_do, next = std::size_t{0}]() mutable {
            // The empty group list makes SampleLoop use its shared analysis for every group of
            // this sample.
            return PreparedSample{std::move(tables.at(to_do.at(next++))), {}};
        };
    };
}

// Samples read, aligned and prepared on worker threads as their turn nears.
OpenSamples prepare_ahead(const RunGroups& groups, SampleAligner align, const std::string& time_column,
                          const GroupPreparation& prepare) {
    return [&groups, align = std::move(align), &time_column, &prepare](const std::vector<std::size_t>& to_do) {
        // Preparation always sees is_reference false and an empty reference map. The static gives
        // the request a map that outlives this call.
        static const analysis::PeakResults no_reference_peaks;
        // The feed is shared so the returned NextSample keeps it, and the task that captures
        // groups, time_column and prepare by reference, alive.
        auto feed = std::make_shared<SampleFeed>(to_do.size(), [&groups, align, &time_column, &prepare,
                                                                to_do](std::size_t index) {
            PreparedSample sample{input::read_sample_file(groups.folder.folder_path,
                                                          groups.folder.csv_files.at(to_do.at(index)),
                                                          groups.windows.trace_ids(), time_column),
                                  {}};
            align(sample.table);
            for (std::size_t group = 0; group < groups.size(); ++group) {
                // One prepared analysis per group, in group order; integrate_sample selects them
                // by group index.
                sample.groups.push_back(prepare(groups.request(sample.table, group, false, no_reference_peaks)));
            }
            return sample;
        });
        return NextSample([feed] { return feed->next(); });
    };
}

// Names follow csv_files in order, so an index in to_do picks both a file and its name.
std::vector<std::string> sample_names(const std::vector<std::string>& files) {
    std::vector<std::string> names;
    names.reserve(files.size());
    for (const auto& file : files) names.push_back(input::sample_name_of(file));
    return names;
}

// One run after its preparation: the samples, the groups, the outputs.
class SampleLoop {
public:
    SampleLoop(const RunGroups& groups, const GroupAnalysis& analyze, const HplcIntegrationOptions& options,
               std::ostream& out)
        : _groups(groups),
          _folder(groups.folder),
          _windows(groups.windows),
          _analyze(analyze),
          _progress(options.progress_callback),
          _save_sample(options.save_sample),
          _finish_saving(options.finish_saving),
          _guides_the_user(options.show_introduction),
          _lists_samples(options.list_samples),
          _out(out) {}

    // names: every sample of the folder, in order.
    RunReport run(const std::vector<std::string>& names, ResultsTable& results, const OpenSamples& open) {
        // sample_count counts every sample of the folder, skipped ones included.
        RunReport report{.sample_count = names.size(),
                         .results_file_path = _folder.results_file_path,
                         .figures_folder = _folder.figures_folder};
        std::vector<std::size_t> to_do;
        for (std::size_t i = 0; i < names.size(); ++i) {
            // A sample already named in the results is skipped. For example, names [a, b, c] with
            // a in the results give to_do [1, 2] and samples_skipped 1.
            if (results.contains(names[i])) {
                ++report.samples_skipped;
            } else {
                to_do.push_back(i);
            }
        }
        _is_reference = true;
        // With nothing to do, no sample is opened and the results table is not saved.
        if (to_do.empty()) {
            return report;
        }
        // Resuming runs before any sample opens, so the first sample may already start with stored
        // peaks instead of as the reference.
        resume_reference(results, names[to_do.front()]);
        try {
            const NextSample next = open(to_do);
            for (std::size_t i = 0; i < to_do.size(); ++i) {
                if (_lists_samples) {
                    _out << "Sample " << i + 1 << " of " << to_do.size() << ": " << names[to_do[i]] << '\n'
                         << std::flush;
                }
                // next() is called exactly once per to_do entry, in order. i is the position among
                // the samples to do and drives the progress numbers.
                report.samples.push_back(integrate_sample(next(), i, to_do.size(), results));
                if (_lists_samples) write_missing_compounds(report.samples.back(), _out);
                // Only the first sample of a run can be the reference; after it the flag stays
                // false.
                _is_reference = false;
            }
            if (_finish_saving) _finish_saving();
        } catch (const Cancelled&) {
            report.stopped = true;
            sync(results, report);
            write_run_summary(report, _out);
            throw;
        } catch (...) {
            save_handed_over();
            throw;
        }
        sync(results, report);
        return report;
    }

private:
    // After an error the samples handed over before it keep their rows; the error that stopped the
    // run is the one to report, not a later one of this save.
    void save_handed_over() const {
        if (!_finish_saving) return;
        try {
            _finish_saving();
        } catch (...) {  // NOLINT(bugprone-empty-catch)
        }
    }

    // Rows are appended as samples finish; they go to the disk once, when the run ends.
    void sync(ResultsTable& results, const RunReport& report) const {
        // Nothing is written when no sample was integrated in this run.
        if (!report.samples.empty()) results.save(_folder.results_file_path, true);
    }

    // Reference peaks are not kept between runs, so a run that resumes a folder takes them from the
    // record of the last sample the user finished; only a first run asks for every peak by hand.
    void resume_reference(const ResultsTable& results, const std::string& first_to_do) {
        // Only a run that would start with a reference sample and whose results already hold rows
        // looks for stored peaks.
        if (!_is_reference || results.row_count() == 0) {
            return;
        }
        const std::string last = results.last_sample_name();
        analysis::PeakResults stored = reference_peaks_from_record(_folder.sample_path / record_file_name(last));
        // Without stored peaks the first sample stays the reference, so the user picks its peaks
        // by hand.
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

    SampleOutcome integrate_sample(const PreparedSample& sample, std::size_t index, std::size_t count,
                                   ResultsTable& results) {
        const std::string& name = sample.table.sample_name();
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
            // A prepared sample brings one analysis per group; an unprepared one uses the loop's
            // shared analysis.
            const GroupAnalysis& analyze = sample.groups.empty() ? _analyze : sample.groups.at(group);
            integrate_group(sample.table, group, analyze, row, record, outcome);
        }
        // The error_code form lets a failure surface as a WriteError naming the folder.
        std::error_code error;
        fs::create_directories(_folder.sample_path, error);
        if (error) {
            throw WriteError("Could not create the folder " + _folder.sample_path.string() + ": " + error.message());
        }
        const fs::path record_path = _folder.sample_path / record_file_name(name);
        // write_row owns the row and refers to results, so it must run while the results table of
        // run() is alive. With a save_sample hook, the hook decides when the record and the row
        // get written. Without it, both are written here, the record first.
        std::function<void()> write_row = [&results, row = std::move(row), path = _folder.results_file_path] {
            results.append(row);
            results.save(path, false);
        };
        if (_save_sample) {
            _save_sample(std::move(record), record_path, std::move(write_row));
        } else {
            record.write(record_path);
            write_row();
        }
        return outcome;
    }

    void integrate_group(const input::SampleTable& table, std::size_t group, const GroupAnalysis& analyze,
                         ResultsRow& row, SampleRecord& record, SampleOutcome& sample) {
        const model::GdgtMetaSet& set = _folder.gdgt_meta_set();
        const std::string& name = table.sample_name();
        const model::TraceCompoundMap& gdgt_dict = _windows.GDGT_dict().at(group);
        const model::TimeWindow& window = _windows.window(group);
        // The static gives the reference sample's request an empty map that outlives the call.
        static const analysis::PeakResults no_reference_peaks;
        const GroupAnalysisOutcome outcome =
            analyze(_groups.request(table, group, _is_reference, _is_reference ? no_reference_peaks : _reference_peaks));

        const std::string group_name = set.group_name(group);
        // The configured window is compared with the window the analysis ended on; the configured
        // one is left unchanged either way.
        if (!(window == outcome.window_bounds)) {
            // A window moved with 'w' serves this sample; the configured one stays for the next.
            _out << "The window of " << group_name << " was [" << io::format_double(outcome.window_bounds.start) << ", "
                 << io::format_double(outcome.window_bounds.end) << "] min for " << name
                 << " only; set it in Configure to keep it for later samples.\n";
        }
        // The reference sample's reference_peaks always go into the carried map. A later sample
        // changes the map only when t was pressed, and then with its peak_results.
        if (_is_reference) {
            _reference_peaks.update(outcome.reference_peaks);
        } else if (outcome.t_pressed) {
            _reference_peaks.update(outcome.peak_results);
            _out << "Reference peaks updated using " << name << ".\n";
        }

        // The compounds add_group_outputs reports without results are gathered into the sample's
        // not-integrated list.
        const std::vector<std::string> empty = add_group_outputs(group_name, gdgt_dict, outcome.peak_results, row, record);
        sample.not_integrated.insert(sample.not_integrated.end(), empty.begin(), empty.end());
        // The figure is saved after the outputs, and its file name is built from the sample and
        // group names.
        outcome.save_figure(_folder.figures_folder / figure_file_name(name, group_name));
    }

    const RunGroups& _groups;
    const FolderInfo& _folder;
    const WindowInfo& _windows;
    const GroupAnalysis& _analyze;
    // This and the next two members refer into options, which hplc_integration holds by value, so
    // the loop must not outlive that call.
    const ProgressCallback& _progress;
    const decltype(HplcIntegrationOptions::save_sample)& _save_sample;
    const std::function<void()>& _finish_saving;
    bool _guides_the_user;  // an interactive run: hints about what the windows will show
    bool _lists_samples;
    std::ostream& _out;
    analysis::PeakResults _reference_peaks;  // from the reference sample or the last stored record
    // Stays true until the first sample finishes or resume_reference finds stored peaks.
    bool _is_reference = true;
};

}  // namespace

HplcIntegrationResult hplc_integration(std::optional<std::string> folder_path, HplcIntegrationOptions options,
                                       const IntegrationHooks& hooks) {
    std::istream& in = *hooks.in;
    std::ostream& out = *hooks.out;
    // Parameters are checked first; smoothing_check then may change the window and factor on the
    // console, and those results replace the checked ones.
    model::PeakParameters parameters = model::checked(options.parameters);
    const SmoothingSettings smoothing =
        smoothing_check(parameters.smoothing_window, parameters.smoothing_factor, in, out);
    parameters.smoothing_window = smoothing.sw;
    parameters.smoothing_factor = smoothing.sf;
    // The sign test comes after the console check, so it applies to the value the user settled on.
    if (smoothing.sf < 0) {
        throw ValueError("The smoothing factor must not be negative.");
    }
    if (!given(folder_path)) {
        throw ValueError("A folder path is required for interactive integration.");
    }
    // Quotes are removed before the layout is read too, so a quoted path works throughout.
    const std::string folder_text = without_quotes(*folder_path);
    const input::DataSchema schema = input::detect_data_schema(folder_text);
    // An explicit schema type or time column from the options overrides what detection found.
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

    const GroupAnalysisSettings settings{.parameters = parameters,
                                         .run = {.time_column = time_column, .schema_type = schema_type},
                                         .message_callback = options.message_callback};
    const RunGroups groups{folder, windows, settings};
    const GroupAnalysis analyze = hooks.analyze_group ? hooks.analyze_group : GroupAnalysis(analyze_in_window);
    SampleLoop loop(groups, analyze, options, out);
    RunReport report;
    // With the hook, only the results table and the first sample are read here, and the first only
    // to build the aligner. The feed then reads every sample again, the first included.
    if (hooks.prepare_group) {
        // This check comes first because csv_files.front() is read next.
        if (folder.csv_files.empty()) {
            throw ValueError("There are no sample files to import.");
        }
        ResultsTable results(input::read_results_table(folder.results_file_path));
        const input::SampleTable first =
            input::read_sample_file(folder.folder_path, folder.csv_files.front(), windows.trace_ids(), time_column);
        report = loop.run(sample_names(folder.csv_files), results,
                          prepare_ahead(groups, shape.aligner(first, options, time_column), time_column,
                                        hooks.prepare_group));
    } else {
        // Without the hook, every sample is imported and aligned before the first analysis, and
        // the aligner is built from imported.reference().
        input::ImportedData imported = input::import_data(folder.results_file_path, folder.folder_path,
                                                          folder.csv_files, windows.trace_ids(), time_column);
        const SampleAligner align = shape.aligner(imported.reference(), options, time_column);
        for (auto& table : imported.data) {
            align(table);
        }
        ResultsTable results(imported.results_df);
        report = loop.run(sample_names(folder.csv_files), results, hand_over(imported.data));
    }
    // "Finished." is printed only when something was to do, while the run summary is always
    // written.
    if (!report.nothing_to_do()) {
        out << "Finished." << std::endl;
    }
    write_run_summary(report, out);

    // The returned set is the folder's set as it stands after any metadata editing.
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
