/*
 * Runs an FID method over a folder by handing the method's settings and labels to the integration
 * run, then appends one entry to "method_runs.json" in the output folder describing, label by
 * label, each sample this run gave results. The samples holding results are read from the result
 * store before the run, so the entry lists only samples newly integrated. The entry is written
 * whether the run ends normally or throws, with "Stopped" telling which, and the return value
 * comes from a fresh read of the store afterwards.
 */
#include "fid/window/fid_method_run.hpp"

#include <algorithm>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "fid/result_store.hpp"
#include "fid/window/fid_integration.hpp"
#include "io/error.hpp"
#include "io/json.hpp"

namespace elutra::fid {
namespace fs = std::filesystem;

namespace {

const char* const output_folder_name = "Elutra output";
const char* const runs_file_name = "method_runs.json";

// Names of the samples that already carry processed data; used as the "done before" set so a run's
// entry can leave out earlier work.
std::set<std::string> processed_samples(const RunData& data) {
    std::set<std::string> names;
    for (const auto& [name, record] : data.samples) {
        if (record.processed_data) names.insert(name);
    }
    return names;
}

// A null entry, or an entry holding any alternative other than PeakResult, is written as just a
// "not found" status. "Flags" is always present, empty unless the fit used neighbouring peaks.
io::JsonValue label_entry(const PeakEntry* entry, io::JsonAllocator& allocator) {
    io::JsonValue object(rapidjson::kObjectType);
    const auto* peak = entry != nullptr ? std::get_if<PeakResult>(entry) : nullptr;
    if (peak == nullptr) {
        io::add_member(object, "Status", io::json_string("not found", allocator), allocator);
        return object;
    }
    io::add_member(object, "Status", io::json_string("integrated", allocator), allocator);
    io::add_member(object, "Model", io::json_string(peak->model.name, allocator), allocator);
    io::add_member(object, "Fit Residual (RMS)", io::JsonValue(peak->model.error), allocator);
    io::add_member(object, "Area (median)", io::JsonValue(peak->median_area), allocator);
    io::add_member(object, "Area (standard deviation)", io::JsonValue(peak->standard_deviation), allocator);
    io::add_member(object, "Retention Time", io::JsonValue(peak->retention_time), allocator);
    io::JsonValue flags(rapidjson::kArrayType);
    if (peak->model.multi_flag) flags.PushBack(io::json_string("fitted with neighbouring peaks", allocator), allocator);
    io::add_member(object, "Flags", std::move(flags), allocator);
    return object;
}

// One member per method label, in the method's order; a sample without processed data gets "not
// found" for every label.
io::JsonValue sample_entry(const std::string& name, const SampleRecord& record, const model::Method& method,
                           io::JsonAllocator& allocator) {
    io::JsonValue item(rapidjson::kObjectType);
    io::add_member(item, "Sample Name", io::json_string(name, allocator), allocator);
    io::JsonValue labels(rapidjson::kObjectType);
    for (const auto& label : method.labels) {
        const PeakEntry* entry = record.processed_data ? record.processed_data->find(label.name) : nullptr;
        io::add_member(labels, label.name, label_entry(entry, allocator), allocator);
    }
    io::add_member(item, "Labels", std::move(labels), allocator);
    return item;
}

// The run's entry: the samples it integrated, and whether it stopped before the end.
void record_run(const model::Method& method, const model::MethodStamp& stamp, const fs::path& output,
                const RunData& stored, const std::set<std::string>& done_before, bool stopped) {
    // The lambda builds the entry object that append_method_run adds to the runs file.
    model::append_method_run(output / runs_file_name, [&](io::JsonAllocator& allocator) {
        io::JsonValue run(rapidjson::kObjectType);
        model::add_method_stamp(run, stamp, allocator);
        io::add_member(run, "Mode", io::json_string(model::to_text(method.mode), allocator), allocator);
        io::add_member(run, "Stopped", io::JsonValue(stopped), allocator);
        io::JsonValue samples(rapidjson::kArrayType);
        for (const auto& [name, record] : stored.samples) {
            // Example: S1 had results before the run, S2 got them now, S3 failed; only S2 is
            // listed.
            if (record.processed_data && !done_before.contains(name)) {
                samples.PushBack(sample_entry(name, record, method, allocator), allocator);
            }
        }
        io::add_member(run, "Samples", std::move(samples), allocator);
        return run;
    });
}

}  // namespace

bool run_fid_method(const model::Method& method, const model::MethodStamp& stamp, const fs::path& folder,
                    std::ostream& out, FidSampleProgress on_sample) {
    // Checked before the folder is touched, so a wrong mode leaves no output and no entry.
    if (method.mode != model::Mode::fid) throw ValueError("Only an FID method runs on a folder of FID exports.");
    const fs::path output = folder / output_folder_name;
    // Must be read before integration starts; afterwards the store would also hold this run's
    // samples.
    const std::set<std::string> done_before = processed_samples(ResultStore(output, out).summary());
    FidInteraction interaction;
    interaction.out = &out;
    interaction.on_sample = std::move(on_sample);
    try {
        integration({.folder_path = folder, .settings = method.fid_parameters, .method_labels = method.labels},
                    interaction);
    } catch (...) {
        if (fs::exists(output)) record_run(method, stamp, output, ResultStore(output, out).summary(), done_before, true);
        throw;
    }
    // Read again so the entry and the result see the samples saved by this run.
    const ResultStore stored(output, out);
    record_run(method, stamp, output, stored.summary(), done_before, false);
    // A store that exists but holds no samples also yields true, since all_of on an empty range is
    // true.
    return stored.exists() &&
           std::all_of(stored.summary().samples.begin(), stored.summary().samples.end(),
                       [](const auto& sample) { return sample.second.processed_data.has_value(); });
}

}  // namespace elutra::fid
