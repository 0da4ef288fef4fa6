#include "integration/batch_run.hpp"

#include <algorithm>
#include <functional>
#include <memory>
#include <sstream>
#include <utility>

#include "integration/batch_analysis.hpp"
#include "integration/batch_audit.hpp"
#include "integration/console_progress.hpp"
#include "io/error.hpp"

namespace elutra::integration {
namespace fs = std::filesystem;

namespace {

StoredPicks stored_picks(const model::Method& method) {
    StoredPicks picks;
    for (const auto& compound : method.compounds) {
        analysis::PeakRecord& record = picks.reference_peaks.record(compound.name);
        record.retention_time.push_back(compound.rt);
        picks.tolerances[compound.name] = compound.tolerance;
    }
    if (method.normalization && method.normalization->reference_time) {
        picks.alignment = PickAlignment{method.normalization->reference_trace, method.normalization->reference_window,
                                        *method.normalization->reference_time};
    }
    return picks;
}

std::vector<std::string> compound_names_of(const model::Method& method) {
    std::vector<std::string> names;
    for (const auto& compound : method.compounds) names.push_back(compound.name);
    return names;
}

// The interactive driver's options for this method, with every question answered by the method.
HplcIntegrationOptions driver_options(const model::Method& method, model::GdgtMetaSet& set,
                                      const model::TimeWindow& general_window) {
    HplcIntegrationOptions options{.windows = true,
                                   .parameters = method.peak_parameters,
                                   .gdgt_meta_set = &set,
                                   .edit_metadata = false,
                                   .show_introduction = false,
                                   .list_samples = false};
    if (method.mode == model::Mode::general) {
        options.schema_type = model::SchemaType::single_channel;
        options.time_column.reset();  // the detected time column
        options.single_channel_compounds = compound_names_of(method);
        options.single_channel_signal_column = method.signal_column;
        options.single_channel_window = &general_window;
    } else {
        options.schema_type = model::SchemaType::multi_channel;
        if (method.normalization) {
            options.normalize_by_standard = true;
            options.reference_trace = method.normalization->reference_trace;
            options.reference_window = method.normalization->reference_window;
        }
    }
    return options;
}

fs::path output_folder_of(const std::string& folder) { return fs::path(without_quotes(folder)) / "Output_Elutra"; }

void write_batch_summary(const std::vector<BatchSample>& samples, std::ostream& out) {
    for (const auto& sample : samples) {
        if (!sample.not_found.empty()) {
            std::string names;
            for (const auto& name : sample.not_found) names += (names.empty() ? "" : ", ") + name;
            out << "Not found in " << sample.sample_name << ": " << names << ".\n";
        }
        if (!sample.failure.empty()) {
            out << "Failed: " << sample.sample_name << ": " << sample.failure
                << " Its row holds empty cells; delete it from the results table to integrate it again.\n";
        }
    }
}

}  // namespace

bool BatchResult::complete() const {
    return !run.report.stopped &&
           std::none_of(samples.begin(), samples.end(), [](const BatchSample& s) { return !s.failure.empty(); });
}

BatchResult integrate_with_method(const model::Method& method, const std::string& folder, const BatchOptions& options) {
    if (method.mode == model::Mode::fid) {
        throw ValueError("An FID method runs with the FID integration, not the HPLC and General batch.");
    }
    model::GdgtMetaSet set = model::method_meta_set(method);
    const model::TimeWindow general_window = set.window.front();
    HplcIntegrationOptions driver = driver_options(method, set, general_window);
    BatchAudit audit(method, options, output_folder_of(folder));
    RunProgress at;
    driver.progress_callback = [&audit, &at](const RunProgress& progress) {
        audit.begin_group(progress);
        at = progress;
    };
    ConsoleProgress bar(*options.out);
    const std::function<void(const BatchProgress&)> report =
        options.progress ? options.progress
                         : [&bar](const BatchProgress& progress) { bar.update(progress.done, progress.total); };
    BatchFigures files;
    // The sample handed over last: reported, counted and given its row once its files are on disk,
    // which is checked when the next sample is handed over, so its files are written meanwhile.
    // Only its own files are waited for, not the next sample's figures drawn since.
    // A run stopped from the progress report leaves that sample without a row, to be done again.
    std::function<void()> unsaved;
    std::size_t unsaved_files = 0;  // the files handed over up to the end of that sample's
    const auto save_handed_over = [&files, &unsaved, &unsaved_files] {
        const std::function<void()> save = std::exchange(unsaved, {});
        if (!save) return;
        files.wait(unsaved_files);
        save();
    };
    driver.save_sample = [&](SampleRecord record, fs::path path, std::function<void()> write_row) {
        save_handed_over();
        auto sample = std::make_shared<const BatchAudit::SampleAudit>(audit.take_sample());
        auto written = std::make_shared<const SampleRecord>(std::move(record));
        files.submit_task([written, path = std::move(path)] { written->write(path); });
        files.submit_task([&audit, sample] { audit.write_sample_file(*sample); });
        unsaved_files = files.handed_over();
        unsaved = [&audit, &report, progress = at, sample, write_row = std::move(write_row)] {
            report({.done = progress.sample_number, .total = progress.sample_count, .sample_name = progress.sample_name});
            audit.count_saved(sample->sample);
            write_row();
        };
    };
    driver.finish_saving = save_handed_over;
    std::istringstream no_answers;  // a method answers every question; a prompt would be a fault
    const IntegrationHooks hooks{.analyze_group = {},
                                 .prepare_group = unattended_analysis(
                                     stored_picks(method), [&audit](GroupAudit group) { audit.add(std::move(group)); }, files),
                                 .edit_metadata = {},
                                 .in = &no_answers,
                                 .out = options.out};
    BatchResult result;
    try {
        result.run = hplc_integration(folder, std::move(driver), hooks);
    } catch (...) {
        // The samples without a row (and so not in the list of this run) are integrated again by the next run.
        audit.write_run(true);
        throw;
    }
    audit.write_run(result.run.report.stopped);
    result.samples = audit.samples();
    write_batch_summary(result.samples, *options.out);
    return result;
}

}  // namespace elutra::integration
