/*
 * Drives an FID integration run. The options are checked and the exports imported, then the
 * unprocessed samples go to the backend either all together or one cluster at a time. The backend
 * takes its labels from the stored peak labels (manual mode) or from an identification window on
 * the first sample it has to do. It then integrates each sample in turn, automatically or
 * manually. After every sample, the rounded run is merged into the result file and written as JSON
 * and CSV, so both files are rewritten once per sample.
 */
#include "fid/fid_integration.hpp"

#include <utility>
#include <vector>

#include "fid/auto_run.hpp"
#include "fid/import_data.hpp"
#include "fid/progress_bar.hpp"
#include "fid/result_files.hpp"
#include "figure/application.hpp"
#include "io/error.hpp"

namespace elutra::fid {

namespace fs = std::filesystem;

namespace {

// A record holding this key counts as done; nothing here writes it, older files may hold it.
constexpr const char* legacy_done_key = "Integratoin Result";

// Runs before anything is imported or any window is opened, so a bad option costs nothing.
void check_options(const FidIntegrationOptions& options) {
    if (options.selection_method != "nearest" && options.selection_method != "click") {
        throw ValueError("selection_method must be 'nearest' or 'click'");
    }
    const std::string& mode = options.settings.gaussian_fit_mode;
    if (mode != "single" && mode != "multi" && mode != "both") {
        throw ValueError("mode must be 'single', 'multi', or 'both'");
    }
}

// Stored labels are used only when both peak_labels and manual integration are set. A missing file
// is an error, not a fall-back to the identification window. An error while checking counts as a
// missing file.
std::optional<PeakLabelData> stored_labels(const FidIntegrationOptions& options) {
    if (!options.peak_labels || !options.manual_peak_integration) return std::nullopt;
    const fs::path json_path = default_peak_labels_path();
    std::error_code error;
    if (!fs::exists(json_path, error)) throw FileNotFound("Expected peak_labels.json in " + json_path.string());
    return load_peak_labels(json_path);
}

// The labels may be absent and then give an empty list. The x limits must be exactly two numbers.
// No retention times are filled in here.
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

// Works on the raw trace of the first sample that still has to be done. In "nearest" mode, peaks
// are found with the settings' amplitude and prominence and passed to the window to snap to. In
// "click" mode no peaks are passed. The labels and times are kept in the order of the window's
// result.
IntegrationMetadata labels_from_window(const RunData& data, const std::string& first, const std::string& time_column,
                                       const std::string& signal_column, const std::string& sm,
                                       const FidSettings& settings, const FidInteraction& interaction) {
    std::ostream& out = *interaction.out;
    out << "Click the location of peaks and enter the chain length of interest (e.g., C22).\n"
        << "Use 'shift+delete' to remove the last peak.\n"
        << "'Select 'Finished' once satisfied.\n";
    figure::ensure_application();
    const RawData& raw = data.samples.at(first).raw_data;
    const std::vector<double>& x = raw.column(time_column);
    const std::vector<double>& y = raw.column(signal_column);
    std::optional<std::vector<std::size_t>> peaks;
    if (sm == "nearest") {
        peaks = detect_peaks(y, settings.minimum_peak_amplitude, settings.peak_prominence).positions;
    }
    FID_Peak_ID window(x, y, sm, std::move(peaks), interaction.peak_id_prompts, out);
    window.fig().set_window_title("Peak Identification: " + first);
    if (interaction.on_peak_id_window) interaction.on_peak_id_window(window);
    window.wait();
    // Closing the window without finishing throws Cancelled, which ends the whole run, not just
    // this cluster.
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

// Copies the user-facing settings into the automatic run's fields; the smoothing window and factor
// go in as one pair.
AutoRunSettings auto_run_settings(const FidSettings& settings, const fs::path& figures_path) {
    AutoRunSettings run;
    run.fit.smoothing_params = {settings.smoothing_window, settings.smoothing_factor};
    run.fit.pk_sns = settings.peak_boundary_derivative_sensitivity;
    run.fit.gi = settings.gaus_iterations;
    run.max_peaks_for_neighborhood = settings.peak_neighborhood_n;
    run.fp = figures_path;
    run.gaussian_fit_mode = settings.gaussian_fit_mode;
    run.minimum_peak_amplitude = settings.minimum_peak_amplitude;
    run.peak_prominence = settings.peak_prominence;
    return run;
}

// The content to store: the result file's samples with every sample of this run put in (replacing
// those of the same name) and the file's "Integration Metadata" kept; or the run itself when there
// is no result file yet.
RunData merged_with_result_file(const RunData& data, const fs::path& output_path) {
    std::optional<RunData> stored = load_json(output_path);
    // A file that holds neither samples nor metadata counts as absent, and then the run is stored
    // with its own metadata. Otherwise the file's metadata wins. For example, a file with A and B
    // plus a run with B and C gives A, the run's B, and C.
    if (!stored || (stored->samples.empty() && !stored->integration_metadata)) return data;
    for (const auto& [name, record] : data.samples) stored->samples.insert_or_assign(name, record);
    return std::move(*stored);
}

void run_backend(RunData run, const ImportResult& imported, const FidIntegrationOptions& options,
                 const std::optional<PeakLabelData>& stored, const FidInteraction& interaction) {
    if (!imported.time_column || !imported.signal_column) {
        throw ValueError("No export in " + imported.folder_path.string() + " has both a time and a signal column.");
    }
    // The backend fills in the metadata itself; it starts empty for every call.
    run.integration_metadata = IntegrationMetadata{};
    FID_integration_backend(std::move(run), *imported.time_column, *imported.signal_column, imported.output_path,
                            imported.figures_path, options.selection_method, options.settings,
                            options.manual_peak_integration, stored, interaction);
}

}  // namespace

FidSettings integration_defaults() {
    FidSettings settings;
    settings.gaussian_fit_mode = "single";
    settings.peak_neighborhood_n = 3;
    settings.smoothing_window = 5;
    settings.smoothing_factor = 3;
    settings.gaus_iterations = 1000;
    settings.peak_boundary_derivative_sensitivity = 0.001;
    settings.peak_prominence = 0.01;
    return settings;
}

void integration(const FidIntegrationOptions& options, const FidInteraction& interaction) {
    check_options(options);
    const std::optional<PeakLabelData> stored = stored_labels(options);
    std::ostream& out = *interaction.out;
    // Nothing is integrated and no window opens when every imported sample is already processed.
    if (options.categorized) out << "Pre-categorized data.\n";
    const ImportResult imported = import_data(options.folder_path, out, *interaction.in);
    if (imported.unprocessed_samples.empty()) return;

    if (!options.categorized) {
        RunData run;
        // Only the unprocessed samples are copied into the run.
        for (const std::string& name : imported.unprocessed_samples) {
            run.samples.insert_or_assign(name, imported.data_dict.samples.at(name));
        }
        run_backend(std::move(run), imported, options, stored, interaction);
        return;
    }
    // Each cluster gets its own backend call, and so its own identification window and labels. The
    // selection is drawn from all imported data, so the backend skips samples that already hold
    // processed data.
    for (const std::string& cluster : get_cluster_labels(*options.categorized)) {
        run_backend(samples_in_cluster(imported.data_dict, cluster), imported, options, stored, interaction);
    }
}

void FID_integration_backend(RunData data_dict, const std::string& time_column, const std::string& signal_column,
                             const fs::path& output_path, const fs::path& figures_path, const std::string& sm,
                             const FidSettings& settings, bool manual, const std::optional<PeakLabelData>& peak_labels,
                             const FidInteraction& interaction) {
    std::ostream& out = *interaction.out;
    std::vector<std::string> to_do;
    // Samples with processed data are left out; the rest keep run order.
    for (const auto& [name, record] : data_dict.samples) {
        if (!record.processed_data) to_do.push_back(name);
    }
    if (to_do.empty()) return;

    // Manual mode without stored labels still opens the identification window.
    if (manual && peak_labels) {
        out << "Using stored peak labels for manual integration.\n";
        data_dict.integration_metadata = stored_label_metadata(*peak_labels, time_column, signal_column);
    } else {
        data_dict.integration_metadata =
            labels_from_window(data_dict, to_do.front(), time_column, signal_column, sm, settings, interaction);
    }

    const AutoRunSettings run_settings = auto_run_settings(settings, figures_path);
    ProgressBar progress(out, "Integrating samples", to_do.size(), "sample");
    for (const std::string& key : to_do) {
        // A record with the legacy key is counted on the progress bar but neither integrated nor
        // saved again.
        if (data_dict.samples.at(key).other_entries.contains(legacy_done_key)) {
            out << key << " already processed\n";
            progress.update();
            continue;
        }
        if (manual) {
            run_peak_integrator_manual(data_dict, key, run_settings, out, interaction.on_manual_window);
        } else {
            run_peak_integrator(data_dict, key, run_settings, out);
        }
        // The whole run is rounded before the merge, so the files hold rounded numbers, and so do
        // the later samples' copies.
        data_dict = round_dict_floats(data_dict);
        // The result file is read again for every sample, so samples written to it by earlier
        // clusters are kept.
        const RunData content = merged_with_result_file(data_dict, output_path);
        save_json(content, output_path);
        output_csv(content, output_path);
        progress.update();
    }
}

}  // namespace elutra::fid
