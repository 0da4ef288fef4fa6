#include "fid/window/fid_integration.hpp"

#include <algorithm>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "fid/auto_run.hpp"
#include "fid/import_data.hpp"
#include "fid/progress_bar.hpp"
#include "fid/result_files.hpp"
#include "fid/window/sample_figure.hpp"
#include "figure/application.hpp"
#include "io/error.hpp"

namespace elutra::fid {

namespace fs = std::filesystem;

namespace {

// A record holding this key counts as done; nothing here writes it, older files may hold it.
constexpr const char* legacy_done_key = "Integratoin Result";

std::optional<PeakLabelData> stored_labels(const FidIntegrationOptions& options) {
    if (!options.peak_labels || !options.manual_peak_integration) return std::nullopt;
    const fs::path json_path = default_peak_labels_path();
    std::error_code error;
    if (!fs::exists(json_path, error)) throw FileNotFound("Expected peak_labels.json in " + json_path.string());
    return load_peak_labels(json_path);
}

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

IntegrationMetadata labels_from_window(const RunData& data, const std::string& first, const std::string& time_column,
                                       const std::string& signal_column, const model::FidParameters& settings,
                                       const FidInteraction& interaction) {
    std::ostream& out = *interaction.out;
    out << "Click the location of peaks and enter the chain length of interest (e.g., C22).\n"
        << "Press Shift+Delete or Shift+Backspace to remove the last peak.\n"
        << "Press 'Finished' once satisfied.\n";
    figure::ensure_application();
    const RawData& raw = data.samples.at(first).raw_data;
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

std::vector<std::string> in_name_order(std::vector<std::string> names) {
    std::stable_sort(names.begin(), names.end(), sample_name_before);
    return names;
}

RunData in_name_order(RunData data) {
    OrderedMap<SampleRecord> sorted;
    for (const std::string& name : in_name_order(data.samples.keys())) {
        sorted.insert_or_assign(name, std::move(data.samples.at(name)));
    }
    data.samples = std::move(sorted);
    return data;
}

// The content to store: the result file's samples with every sample of this run put in (replacing
// those of the same name) and the file's "Integration Metadata" kept; or the run itself when there
// is no result file yet.
RunData merged_with_result_file(const RunData& data, const fs::path& output_path) {
    std::optional<RunData> stored = load_json(output_path);
    if (!stored || (stored->samples.empty() && !stored->integration_metadata)) return in_name_order(data);
    for (const auto& [name, record] : data.samples) stored->samples.insert_or_assign(name, record);
    return in_name_order(std::move(*stored));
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

void write_run_summary(const fs::path& output_path, const fs::path& figures_path, const MissingLabels& samples,
                       std::ostream& out) {
    out << "Run complete: " << samples.size() << " sample(s) integrated and saved.\n"
        << "Results file: " << (output_path / "FID_output.json").string() << '\n'
        << "Result tables: " << (output_path / "output_peak_areas.csv").string() << ", "
        << (output_path / "output_retention_times.csv").string() << '\n'
        << "Figures folder: " << figures_path.string() << '\n';
    for (const auto& [sample, labels] : samples) write_missing_labels(sample, labels, out);
}

void run_backend(RunData run, const ImportResult& imported, const FidIntegrationOptions& options,
                 const std::optional<PeakLabelData>& stored, const FidInteraction& interaction) {
    if (!imported.time_column || !imported.signal_column) {
        throw ValueError("No export in " + imported.folder_path.string() + " has both a time and a signal column.");
    }
    run.integration_metadata = IntegrationMetadata{};
    FID_integration_backend(std::move(run), *imported.time_column, *imported.signal_column, imported.output_path,
                            imported.figures_path, options.settings,
                            options.manual_peak_integration, stored, interaction, options.method_labels);
}

}  // namespace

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
    return a.size() - i < b.size() - j;
}

void integration(const FidIntegrationOptions& options, const FidInteraction& interaction) {
    model::checked(options.settings);
    const std::optional<PeakLabelData> stored = stored_labels(options);
    std::ostream& out = *interaction.out;
    if (options.categorized) out << "Pre-categorized data.\n";
    const ImportResult imported = import_data(options.folder_path, out, *interaction.in);
    if (imported.unprocessed_samples.empty()) {
        out << "Nothing left to do: every export in " << imported.folder_path.string()
            << " already has results in " << (imported.output_path / "FID_output.json").string()
            << ". To integrate a sample again, delete it from that file and run again.\n";
        return;
    }

    if (!options.categorized) {
        RunData run;
        for (const std::string& name : in_name_order(imported.unprocessed_samples)) {
            run.samples.insert_or_assign(name, imported.data_dict.samples.at(name));
        }
        run_backend(std::move(run), imported, options, stored, interaction);
        return;
    }
    for (const std::string& cluster : get_cluster_labels(*options.categorized)) {
        run_backend(samples_in_cluster(imported.data_dict, cluster), imported, options, stored, interaction);
    }
}

void FID_integration_backend(RunData data_dict, const std::string& time_column, const std::string& signal_column,
                             const fs::path& output_path, const fs::path& figures_path,
                             const model::FidParameters& settings, bool manual,
                             const std::optional<PeakLabelData>& peak_labels,
                             const FidInteraction& interaction,
                             const std::vector<model::MethodLabel>& method_labels) {
    std::ostream& out = *interaction.out;
    std::vector<std::string> to_do;
    for (const auto& [name, record] : data_dict.samples) {
        if (!record.processed_data) to_do.push_back(name);
    }
    to_do = in_name_order(std::move(to_do));
    if (to_do.empty()) return;

    if (!method_labels.empty()) {
        out << "Using the method's labels.\n";
        data_dict.integration_metadata = method_label_metadata(method_labels, time_column, signal_column);
    } else if (manual && peak_labels) {
        out << "Using stored peak labels for manual integration.\n";
        data_dict.integration_metadata = stored_label_metadata(*peak_labels, time_column, signal_column);
    } else {
        data_dict.integration_metadata =
            labels_from_window(data_dict, to_do.front(), time_column, signal_column, settings, interaction);
    }

    ProgressBar progress(out, "Integrating samples", to_do.size(), "sample");
    MissingLabels done;
    for (const std::string& key : to_do) {
        if (interaction.on_sample) interaction.on_sample(done.size() + 1, to_do.size(), key);
        if (data_dict.samples.at(key).other_entries.contains(legacy_done_key)) {
            out << key << " already processed\n";
            done.emplace_back(key, std::vector<std::string>{});
            progress.update();
            continue;
        }
        if (manual) {
            run_peak_integrator_manual(data_dict, key, settings, figures_path, out, interaction.on_manual_window);
        } else {
            run_peak_integrator(data_dict, key, settings, figures_path, out);
        }
        data_dict = round_dict_floats(data_dict);
        const RunData content = merged_with_result_file(data_dict, output_path);
        save_json(content, output_path);
        output_csv(content, output_path);
        done.emplace_back(key, labels_without_area(data_dict, key));
        progress.update();
    }
    progress.close();
    write_run_summary(output_path, figures_path, done, out);
}

}  // namespace elutra::fid
