/*
 * Integrates FID samples one at a time, either from a folder of exports or from given run data. A
 * run first chooses its peak labels once. The method's labels come first, then stored labels in
 * manual mode, and otherwise a peak identification window on the first sample. Each sample still
 * to do is then read, integrated automatically or by hand, rounded, put into the ResultStore, and
 * the CSV tables are rewritten from the store summary. SampleSource and RunSetup hold references
 * and a closure over the folder and store, so these must outlive each run_samples call.
 */
#include "fid/window/fid_integration.hpp"

#include <algorithm>
#include <functional>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fid/auto_run.hpp"
#include "fid/import_data.hpp"
#include "fid/progress_bar.hpp"
#include "fid/result_files.hpp"
#include "fid/result_store.hpp"
#include "fid/window/sample_figure.hpp"
#include "figure/application.hpp"
#include "io/error.hpp"

namespace elutra::fid {

namespace fs = std::filesystem;

namespace {

// A record holding this key counts as done; nothing here writes it, older files may hold it.
constexpr const char* legacy_done_key = "Integratoin Result";

// Stored labels are loaded only when both --stored-labels and --manual are set. The error_code
// overload of exists makes a filesystem error count as absence, which is reported as FileNotFound.
std::optional<PeakLabelData> stored_labels(const FidIntegrationOptions& options) {
    if (!options.peak_labels || !options.manual_peak_integration) return std::nullopt;
    const fs::path json_path = default_peak_labels_path();
    std::error_code error;
    if (!fs::exists(json_path, error)) throw FileNotFound("Expected peak_labels.json in " + json_path.string());
    return load_peak_labels(json_path);
}

// "x limits" must be present with exactly two numbers. Labels may be absent, which gives an empty
// list. No retention times are set, so the dictionary is written as a label array.
IntegrationMetadata stored_label_metadata(const PeakLabelData& stored, const std::string& time_column,
                                          const std::string& signal_column) {
    if (!stored.x_limits || stored.x_limits->size() != 2) {
        throw ValueError("peak_labels.json needs \"x limits\" with exactly two numbers.");
    }
    IntegrationMetadata meta;
    meta.labels = stored.peak_labels.value_or(std::vector<std::string>{});
    meta.x_limits = std::pair<double, double>((*stored.x_limits)[0], (*stored.x_limits)[1]);
    meta.time_column = time_column;
    meta.signal_column = signal_column;
    return meta;
}

// Names and retention times are pushed in pairs, so has_retention_times holds for the result.
IntegrationMetadata method_label_metadata(const std::vector<model::MethodLabel>& labels, const std::string& time_column,
                                          const std::string& signal_column) {
    IntegrationMetadata meta;
    for (const auto& label : labels) {
        meta.labels.push_back(label.name);
        meta.retention_times.push_back(label.rt);
    }
    meta.time_column = time_column;
    meta.signal_column = signal_column;
    return meta;
}

// The nearest-selection method gets snap targets computed before the window opens; other methods
// get nullopt. wait() blocks until the window closes. An empty result means 'Finish' was never
// pressed, and the run stops with Cancelled after writing the message.
IntegrationMetadata labels_from_window(const SampleRecord& record, const std::string& first, const std::string& time_column,
                                       const std::string& signal_column, const model::FidParameters& settings,
                                       const FidInteraction& interaction) {
    std::ostream& out = *interaction.out;
    out << "Click the location of peaks and enter the chain length of interest (e.g., C22).\n"
        << "Press Shift+Delete or Shift+Backspace to remove the last peak.\n"
        << "Press 'Finished' once satisfied.\n";
    figure::ensure_application();
    const RawData& raw = record.raw_data;
    const std::vector<double>& x = raw.column(time_column);
    const std::vector<double>& y = raw.column(signal_column);
    std::optional<std::vector<std::size_t>> peaks;
    if (settings.selection_method == model::SelectionMethod::nearest) {
        peaks = snap_targets(x, y, settings);
    }
    FID_Peak_ID window(x, y, settings.selection_method, std::move(peaks), interaction.peak_id_prompts, out);
    window.fig().set_window_title("Peak Identification: " + first);
    if (interaction.on_peak_id_window) interaction.on_peak_id_window(window);
    window.wait();
    if (!window.result()) {
        const std::string message = "Integration cancelled: window closed without pressing 'Finish'.";
        out << message << '\n';
        throw Cancelled(message);
    }
    IntegrationMetadata meta;
    for (const auto& [label, time] : *window.result()) {
        meta.labels.push_back(label);
        meta.retention_times.push_back(time);
    }
    meta.time_column = time_column;
    meta.signal_column = signal_column;
    return meta;
}

// stable_sort with the natural order of sample_name_before. Names that compare equal, such as "S7"
// and "S007", keep their input order.
std::vector<std::string> in_name_order(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(), sample_name_before);
    return names;
}

// Rebuilds the sample map in name order, moving each record out of the old map.
RunData in_name_order(RunData data) {
    OrderedMap<SampleRecord> sorted;
    for (const std::string& name : in_name_order(data.samples.keys())) {
        sorted.insert_or_assign(name, std::move(data.samples.at(name)));
    }
    data.samples = std::move(sorted);
    return data;
}

// The labels a sample got no area for: not found, or never reached.
std::vector<std::string> labels_without_area(const RunData& data, const std::string& sample) {
    std::vector<std::string> missing;
    const std::optional<ProcessedData>& processed = data.samples.at(sample).processed_data;
    for (const std::string& label : data.integration_metadata->labels) {
        const PeakEntry* entry = processed ? processed->find(label) : nullptr;
        if (entry == nullptr || std::holds_alternative<MissingPeak>(*entry)) missing.push_back(label);
    }
    return missing;
}

void write_missing_labels(const std::string& sample, const std::vector<std::string>& labels, std::ostream& out) {
    if (labels.empty()) return;
    out << "Warning: " << sample << " has no area for ";
    for (std::size_t i = 0; i < labels.size(); ++i) out << (i == 0 ? "" : ", ") << labels[i];
    out << "; their cells stay empty.\n";
}

using MissingLabels = std::vector<std::pair<std::string, std::vector<std::string>>>;

// The count includes samples skipped as already processed, since run_samples records them too,
// with no missing labels.
void write_run_summary(const fs::path& output_path, const fs::path& figures_path, const MissingLabels& samples,
                       std::ostream& out) {
    out << "Run complete: " << samples.size() << " sample(s) integrated and saved.\n"
        << "Results file: " << (output_path / "FID_output.json").string() << '\n'
        << "Result tables: " << (output_path / "output_peak_areas.csv").string() << ", "
        << (output_path / "output_retention_times.csv").string() << '\n'
        << "Figures folder: " << figures_path.string() << '\n';
    for (const auto& [sample, labels] : samples) write_missing_labels(sample, labels, out);
}

// Where a run takes the records of the samples it integrates from, one at a time.
struct SampleSource {
    std::vector<std::string> to_do;                           // in name order
    std::function<SampleRecord(const std::string&)> read;     // the record to integrate
};

// What a run needs besides its samples.
struct RunSetup {
    // References only: a RunSetup must not outlive the folder, options and interaction it was
    // built from.
    const std::string& time_column;
    const std::string& signal_column;
    const fs::path& output_path;
    const fs::path& figures_path;
    const model::FidParameters& settings;
    bool manual;
    const std::optional<PeakLabelData>& peak_labels;
    const FidInteraction& interaction;
    const std::vector<model::MethodLabel>& method_labels;
};

// Chooses labels in fixed priority: the method's labels, then stored labels in manual mode, then
// the identification window.
IntegrationMetadata run_labels(const SampleSource& source, const RunSetup& setup) {
    std::ostream& out = *setup.interaction.out;
    if (!setup.method_labels.empty()) {
        out << "Using the method's labels.\n";
        return method_label_metadata(setup.method_labels, setup.time_column, setup.signal_column);
    }
    if (setup.manual && setup.peak_labels) {
        out << "Using stored peak labels for manual integration.\n";
        return stored_label_metadata(*setup.peak_labels, setup.time_column, setup.signal_column);
    }
    // run_samples returns before calling this when to_do is empty, so front() has an element. That
    // first sample is read once here for the window and again when it is integrated.
    const std::string& first = source.to_do.front();
    return labels_from_window(source.read(first), first, setup.time_column, setup.signal_column, setup.settings,
                              setup.interaction);
}

// Integrates one sample and stores it; returns the labels it got no area for. Only the samples
// being integrated are in memory, never the whole folder.
std::vector<std::string> integrate_and_store(RunData one, const std::string& key, const RunSetup& setup,
                                             ResultStore& store) {
    std::ostream& out = *setup.interaction.out;
    if (setup.manual) {
        run_peak_integrator_manual(one, key, setup.settings, setup.figures_path, out, setup.interaction.on_manual_window);
    } else {
        run_peak_integrator(one, key, setup.settings, setup.figures_path, out);
    }
    // Integration works on the data as read. Only the copy put into the store and used for the
    // missing-label check is rounded.
    one = round_dict_floats(one);
    store.put(key, one.samples.at(key), one.integration_metadata);
    // The tables are rewritten after every sample from the whole store, in name order, so they
    // match the results saved so far if the run stops.
    output_csv(in_name_order(store.summary()), setup.output_path);
    return labels_without_area(one, key);
}

void run_samples(const SampleSource& source, ResultStore& store, const RunSetup& setup) {
    if (source.to_do.empty()) return;
    std::ostream& out = *setup.interaction.out;
    const IntegrationMetadata meta = run_labels(source, setup);
    ProgressBar progress(out, "Integrating samples", source.to_do.size(), "sample");
    MissingLabels done;
    for (const std::string& key : source.to_do) {
        // The callback gets a 1-based position, the total, and the sample name.
        if (setup.interaction.on_sample) setup.interaction.on_sample(done.size() + 1, source.to_do.size(), key);
        RunData one;
        one.integration_metadata = meta;
        one.samples.insert_or_assign(key, source.read(key));
        // Records holding the legacy key are not integrated again and count in the summary with no
        // missing labels.
        if (one.samples.at(key).other_entries.contains(legacy_done_key)) {
            out << key << " already processed\n";
            done.emplace_back(key, std::vector<std::string>{});
            progress.update();
            continue;
        }
        // Every sample is integrated from its data as read, whatever its place in the run, so that
        // a resumed run gives what an uninterrupted one gives; only the stored copy is rounded.
        done.emplace_back(key, integrate_and_store(std::move(one), key, setup, store));
        progress.update();
    }
    progress.close();
    write_run_summary(setup.output_path, setup.figures_path, done, out);
}

// The samples of the folder the result file does not hold with results, read when they are integrated.
SampleSource left_to_do(const ExportFolder& folder, const ResultStore& store) {
    SampleSource source;
    for (const auto& [name, file] : folder.exports) {
        const SampleRecord* stored = store.summary().samples.find(name);
        if (stored == nullptr || !stored->processed_data) source.to_do.push_back(name);
    }
    source.to_do = in_name_order(std::move(source.to_do));
    source.read = [&folder, &store](const std::string& name) {
        return store.summary().samples.contains(name) ? store.read(name) : read_export(folder.exports.at(name));
    };
    return source;
}

// The samples of the run data without results, in name order.
std::vector<std::string> without_results(const RunData& data) {
    std::vector<std::string> names;
    for (const auto& [name, record] : data.samples) {
        if (!record.processed_data) names.push_back(name);
    }
    return in_name_order(std::move(names));
}

// The stored samples of one cluster still without results.
SampleSource cluster_to_do(const std::string& cluster, const ResultStore& store) {
    SampleSource source;
    source.to_do = without_results(samples_in_cluster(store.summary(), cluster));
    source.read = [&store](const std::string& name) { return store.read(name); };
    return source;
}

}  // namespace

// Natural order. Runs of digits compare as numbers, and other characters compare by char value, so
// 'B' sorts before 'a'. For example, "S2" vs "S10" compares digit runs 2 and 10; the shorter run
// is smaller, so the result is true. "S007" vs "S7" strips the leading zeros, finds equal values,
// and goes on. An all-zero run such as "00" reduces to empty, the same as "0".
bool sample_name_before(const std::string& a, const std::string& b) {
    const auto is_digit = [](char c) { return c >= '0' && c <= '9'; };
    std::size_t i = 0;
    std::size_t j = 0;
    while (i < a.size() && j < b.size()) {
        if (is_digit(a[i]) && is_digit(b[j])) {
            const std::size_t a_end = std::find_if_not(a.begin() + i, a.end(), is_digit) - a.begin();
            const std::size_t b_end = std::find_if_not(b.begin() + j, b.end(), is_digit) - b.begin();
            // Leading zeros aside, a longer run of digits is the larger number.
            const std::string_view a_digits = std::string_view(a).substr(i, a_end - i);
            const std::string_view b_digits = std::string_view(b).substr(j, b_end - j);
            const auto a_value = a_digits.substr(std::min(a_digits.find_first_not_of('0'), a_digits.size()));
            const auto b_value = b_digits.substr(std::min(b_digits.find_first_not_of('0'), b_digits.size()));
            if (a_value.size() != b_value.size()) return a_value.size() < b_value.size();
            if (a_value != b_value) return a_value < b_value;
            i = a_end;
            j = b_end;
        } else {
            if (a[i] != b[j]) return a[i] < b[j];
            ++i;
            ++j;
        }
    }
    // When one name runs out, the one with less left comes first: "S1" < "S1a", and "S007" vs "S7"
    // is false both ways.
    return a.size() - i < b.size() - j;
}

// The settings are checked and stored labels loaded before the folder is scanned, so a bad setting
// or a missing label file fails early. A folder with nothing left returns before the column check.
// In categorized mode each cluster gets its own run_samples call, so labels are chosen and a
// summary written once per cluster.
void integration(const FidIntegrationOptions& options, const FidInteraction& interaction) {
    model::checked(options.settings);
    const std::optional<PeakLabelData> stored = stored_labels(options);
    std::ostream& out = *interaction.out;
    if (options.categorized) out << "Pre-categorized data.\n";
    const ExportFolder folder = scan_folder(options.folder_path, out, *interaction.in);
    ResultStore store(folder.output_path, out);
    const SampleSource source = left_to_do(folder, store);
    if (source.to_do.empty()) {
        out << "Nothing left to do: every export in " << folder.folder_path.string()
            << " already has results in " << (folder.output_path / "FID_output.json").string()
            << ". To integrate a sample again, delete it from that file and run again.\n";
        return;
    }
    if (!folder.time_column || !folder.signal_column) {
        throw ValueError("No export in " + folder.folder_path.string() + " has both a time and a signal column.");
    }
    const RunSetup setup{*folder.time_column, *folder.signal_column, folder.output_path, folder.figures_path,
                         options.settings, options.manual_peak_integration, stored, interaction, options.method_labels};
    if (!options.categorized) {
        run_samples(source, store, setup);
        return;
    }
    for (const std::string& cluster : get_cluster_labels(*options.categorized)) {
        run_samples(cluster_to_do(cluster, store), store, setup);
    }
}

// The same loop applied to given run data. Samples without processed data are integrated in name
// order, each read as a copy of its record in data_dict, and results go to a ResultStore at
// output_path.
void FID_integration_backend(RunData data_dict, const std::string& time_column, const std::string& signal_column,
                             const fs::path& output_path, const fs::path& figures_path,
                             const model::FidParameters& settings, bool manual,
                             const std::optional<PeakLabelData>& peak_labels,
                             const FidInteraction& interaction,
                             const std::vector<model::MethodLabel>& method_labels) {
    SampleSource source;
    source.to_do = without_results(data_dict);
    source.read = [&data_dict](const std::string& name) { return data_dict.samples.at(name); };
    ResultStore store(output_path, *interaction.out);
    run_samples(source, store,
                {time_column, signal_column, output_path, figures_path, settings, manual, peak_labels, interaction,
                 method_labels});
}

}  // namespace elutra::fid
