/*
 * Runs a saved method file on a folder and reduces the outcome to a MethodRunSummary.
 * run_method_file loads the method and stamps it with this version. It then picks the FID runner
 * or the shared HPLC/General batch by the method's mode, and adapts each one's progress reports to
 * the caller's RunProgress callback. The batch path reads per-sample missing compounds and
 * failures from its result. The FID path learns only a completion flag and the number of the last
 * sample announced. method_run_message turns the summary into the few lines the user is shown.
 */
#include "gui/method_run.hpp"

#include "fid/window/fid_method_run.hpp"
#include "integration/batch_run.hpp"
#include "io/error.hpp"
#include "model/method.hpp"

namespace elutra::gui {
namespace fs = std::filesystem;

namespace {

// Only the FID path uses this name: its summary reports this subfolder of the input folder, while
// the batch path takes the folder from its result.
const char* const fid_output_folder_name = "Elutra output";

// Puts the separator only between items: {"A", "B"} with ", " gives "A, B"; an empty list gives an
// empty text.
std::string joined(const std::vector<std::string>& texts, const char* separator) {
    std::string text;
    for (const auto& item : texts) text += (text.empty() ? "" : separator) + item;
    return text;
}

MethodRunSummary run_hplc_or_general(const model::Method& method, const model::MethodStamp& stamp,
                                     const fs::path& folder, const integration::ProgressCallback& progress,
                                     std::ostream& out) {
    // The batch reports each sample once it is saved (samples are analysed ahead on other threads).
    const auto on_saved = [&progress, &out](const integration::BatchProgress& saved) {
        // Each saved sample writes one line to out, whether or not a progress callback was given.
        out << integration::saved_sample_line(saved) << '\n';
        // Group fields are left at their defaults, so the page's progress bar counts whole samples
        // here.
        if (progress) progress({.sample_number = saved.done, .sample_count = saved.total, .sample_name = saved.sample_name});
    };
    const integration::BatchResult result =
        integration::integrate_with_method(method, folder.string(), {.stamp = stamp, .out = &out, .progress = on_saved});
    // samples_run is the number of samples in the batch result, not the number of samples in the
    // folder.
    MethodRunSummary summary{.output_folder = result.run.output_folder,
                             .samples_run = result.samples.size(),
                             .complete = result.complete()};
    for (const auto& sample : result.samples) {
        // For example, "S2: GDGT-2, GDGT-3", which the message later joins with "; ".
        if (!sample.not_found.empty()) summary.not_found.push_back(sample.sample_name + ": " + joined(sample.not_found, ", "));
        // Only the name is kept; the failure text stays in what the batch wrote to out.
        if (!sample.failure.empty()) summary.failed.push_back(sample.sample_name);
    }
    return summary;
}

MethodRunSummary run_fid(const model::Method& method, const model::MethodStamp& stamp, const fs::path& folder,
                         const integration::ProgressCallback& progress, std::ostream& out) {
    MethodRunSummary summary{.output_folder = folder / fid_output_folder_name};
    // Captures the summary by reference. Each call overwrites samples_run, so afterwards it holds
    // the number of the last sample announced, or zero if none was.
    const auto on_sample = [&](std::size_t number, std::size_t count, const std::string& name) {
        if (progress) progress({.sample_number = number, .sample_count = count, .sample_name = name});
        summary.samples_run = number;
    };
    // complete is exactly the flag returned by the FID runner; not_found and failed stay empty on
    // this path.
    summary.complete = fid::run_fid_method(method, stamp, folder, out, on_sample);
    return summary;
}

}  // namespace

MethodRunSummary run_method_file(const fs::path& method_path, const fs::path& folder,
                                 const integration::ProgressCallback& progress, std::ostream& out) {
    const model::Method method = model::load_method(method_path);
    const model::MethodStamp stamp = integration::method_stamp(method_path, ELUTRA_VERSION);
    // Every mode other than fid, so both HPLC and General, goes through the batch path.
    return method.mode == model::Mode::fid ? run_fid(method, stamp, folder, progress, out)
                                           : run_hplc_or_general(method, stamp, folder, progress, out);
}

QString method_run_message(const MethodRunSummary& summary) {
    // Zero samples run reads as "nothing left to do" rather than as a failure.
    QString text = summary.samples_run == 0
                       ? QStringLiteral("Nothing left to do: every sample of this folder is already integrated.")
                       : QStringLiteral("%1 sample(s) integrated with the method.").arg(summary.samples_run);
    if (!summary.not_found.empty()) {
        text += QStringLiteral("\nNot found (empty cells, never 0): %1")
                    .arg(QString::fromStdString(joined(summary.not_found, "; ")));
    }
    if (!summary.failed.empty()) {
        text += QStringLiteral("\nFailed: %1. Their rows hold empty cells; see the log for why.")
                    .arg(QString::fromStdString(joined(summary.failed, ", ")));
    }
    // An incomplete run with no failed sample still gets a warning line; when samples failed, the
    // Failed line already explains it.
    if (!summary.complete && summary.failed.empty()) {
        text += QStringLiteral("\nNot every sample of the folder holds results; see the log.");
    }
    text += QStringLiteral("\nResults: %1").arg(QString::fromStdString(summary.output_folder.string()));
    return text;
}

}  // namespace elutra::gui
