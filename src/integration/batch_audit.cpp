/*
 * Writes a batch run's audit as JSON: one file per sample in the output folder's Audit subfolder,
 * and one entry per run appended to method_runs.json. BatchAudit keeps each GroupAudit in
 * _pending, tagged with the group name that begin_group last recorded. When the next group belongs
 * to another sample, or flush_sample or take_sample is called, the pending groups become one
 * SampleAudit, whose compounds not found and failures are merged into a BatchSample.
 * write_sample_file turns that into the sample's document, and count_saved adds the BatchSample to
 * the list that write_run records. Both kinds of file start with the method stamp, which includes
 * a SHA-256 hash of the method file.
 */
#include "integration/batch_audit.hpp"

#include <algorithm>
#include <limits>
#include <utility>

#include <QCryptographicHash>
#include <QDateTime>
#include <QFile>

#include "integration/output_names.hpp"
#include "io/error.hpp"
#include "io/json.hpp"

namespace elutra::integration {

namespace fs = std::filesystem;

std::string saved_sample_line(const BatchProgress& progress) {
    return "Sample " + std::to_string(progress.done) + " of " + std::to_string(progress.total) + ": " +
           progress.sample_name + " saved";
}

namespace {

constexpr int audit_indent = 2;
const char* const audit_folder_name = "Audit";
const char* const runs_file_name = "method_runs.json";

// An empty vector still gives an empty JSON array, so every "Not Found" and "Flags" member holds a
// list.
io::JsonValue text_list(const std::vector<std::string>& texts, io::JsonAllocator& allocator) {
    io::JsonValue list(rapidjson::kArrayType);
    for (const auto& text : texts) list.PushBack(io::json_string(text, allocator), allocator);
    return list;
}

// A PeakRecord's numeric vectors may be shorter than model_type, so a missing entry is recorded as
// NaN instead of being read out of range.
double element(const std::vector<double>& values, std::size_t i) {
    return i < values.size() ? values[i] : std::numeric_limits<double>::quiet_NaN();
}

// Below this signal-to-noise ratio a peak is under the usual limit of quantitation.
constexpr double low_signal_to_noise = 10.0;

// A peak without a quality entry gets a default-constructed FitQuality, so its residual, S/N and
// flags come from that type's defaults.
analysis::FitQuality quality_of(const analysis::PeakRecord& record, std::size_t i) {
    return i < record.quality.size() ? record.quality[i] : analysis::FitQuality{};
}

// What a peak's record says about how trustworthy it is.
std::vector<std::string> peak_flags(const std::string& model, const analysis::FitQuality& quality) {
    std::vector<std::string> flags;
    // The checks are independent, so one peak can carry several flags: a multi-Gaussian fit with
    // an S/N of 6 gets both "fitted with neighbouring peaks" and "low S/N". A NaN S/N compares
    // false, so it is never flagged as low.
    if (model.starts_with(analysis::fit_failed_prefix)) flags.emplace_back("fit failed");
    if (model == analysis::multi_gaussian_label) flags.emplace_back("fitted with neighbouring peaks");
    if (quality.at_bound) flags.emplace_back("parameter at a bound");
    if (quality.signal_to_noise < low_signal_to_noise) flags.emplace_back("low S/N");
    return flags;
}

io::JsonValue peak_audit(const analysis::PeakRecord& record, io::JsonAllocator& allocator) {
    io::JsonValue peaks(rapidjson::kArrayType);
    // The length of model_type sets the number of peaks, and every other vector is read through
    // element or quality_of at the same index.
    for (std::size_t i = 0; i < record.model_type.size(); ++i) {
        io::JsonValue peak(rapidjson::kObjectType);
        io::add_member(peak, "Model", io::json_string(record.model_type[i], allocator), allocator);
        // The key and vector pairs let one loop write all eight numbers, in this order, into each
        // peak's object.
        const std::pair<const char*, const std::vector<double>*> numbers[] = {
            {"Area", &record.area},
            {"Retention Time", &record.retention_time},
            {"Amplitude", &record.amplitude},
            {"Center", &record.center},
            {"Width", &record.width},
            {"Amplitude Unc", &record.amplitude_unc},
            {"Center Unc", &record.center_unc},
            {"Width Unc", &record.width_unc}};
        for (const auto& [key, values] : numbers) {
            io::add_member(peak, key, io::JsonValue(element(*values, i)), allocator);
        }
        const analysis::FitQuality quality = quality_of(record, i);
        io::add_member(peak, "Fit Residual (RMS)", io::JsonValue(quality.residual_rms), allocator);
        io::add_member(peak, "S/N", io::JsonValue(quality.signal_to_noise), allocator);
        io::add_member(peak, "Flags", text_list(peak_flags(record.model_type[i], quality), allocator), allocator);
        peaks.PushBack(peak, allocator);
    }
    return peaks;
}

io::JsonValue sample_entry(const BatchSample& sample, io::JsonAllocator& allocator) {
    io::JsonValue item(rapidjson::kObjectType);
    io::add_member(item, "Sample Name", io::json_string(sample.sample_name, allocator), allocator);
    // Status depends only on failure, so a sample with compounds not found is still "integrated".
    io::add_member(item, "Status", io::json_string(sample.failure.empty() ? "integrated" : "failed", allocator),
                   allocator);
    io::add_member(item, "Not Found", text_list(sample.not_found, allocator), allocator);
    io::add_member(item, "Failure", io::json_string(sample.failure, allocator), allocator);
    return item;
}

}  // namespace

// The hash covers the file's bytes as stored, and the prefix names the algorithm. A file that
// cannot be opened throws FileNotFound instead of giving a hash of nothing.
std::string file_hash(const fs::path& path) {
    QFile file(QString::fromStdString(path.string()));
    if (!file.open(QIODevice::ReadOnly)) throw FileNotFound("Could not read " + path.string() + " to hash it.");
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return "sha256:" + hash.result().toHex().toStdString();
}

// This hashes the method file, so it throws FileNotFound just as file_hash does. The date is the
// current UTC time in ISO form.
model::MethodStamp method_stamp(const fs::path& method_path, const std::string& elutra_version) {
    return {.path = method_path.string(),
            .hash = file_hash(method_path),
            .elutra_version = elutra_version,
            .date = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()};
}

void BatchAudit::begin_group(const RunProgress& progress) {
    // The groups of one sample arrive one after another, and all pending groups share one sample
    // name, so comparing with the first is enough. The flush happens before _group_name changes,
    // so add tags the new group correctly.
    if (!_pending.empty() && _pending.front().audit.sample_name != progress.sample_name) flush_sample();
    _group_name = progress.group_name;
}

void BatchAudit::flush_sample() {
    // With nothing pending, nothing is written or counted, so a second call in a row does nothing.
    if (_pending.empty()) return;
    SampleAudit sample = take_sample();
    write_sample_file(sample);
    count_saved(std::move(sample.sample));
}

BatchAudit::SampleAudit BatchAudit::take_sample() {
    // Designated initializers are evaluated in order, so the sample name is read from _pending
    // before std::exchange empties it.
    SampleAudit taken{.sample = {.sample_name = _pending.empty() ? std::string() : _pending.front().audit.sample_name},
                      .groups = std::exchange(_pending, {})};
    for (const auto& [group_name, group] : taken.groups) {
        BatchSample& sample = taken.sample;
        // Compounds not found are joined in group order, and duplicates are kept.
        sample.not_found.insert(sample.not_found.end(), group.not_found.begin(), group.not_found.end());
        // The failures of several groups are joined with "; ", for example "A; B", so a single
        // failed group marks the whole sample failed.
        if (!group.failure.empty()) sample.failure += (sample.failure.empty() ? "" : "; ") + group.failure;
    }
    return taken;
}

// Reads only the given SampleAudit and members fixed at construction, which is why the batch
// driver can run it as a background task.
void BatchAudit::write_sample_file(const SampleAudit& sample) const {
    io::JsonDocument document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    model::add_method_stamp(document, _options.stamp, allocator);
    io::add_member(document, "Sample Name", io::json_string(sample.sample.sample_name, allocator), allocator);
    io::JsonValue groups(rapidjson::kObjectType);
    for (const auto& [group_name, group] : sample.groups) {
        io::add_member(groups, group_name, group_json(group, allocator), allocator);
    }
    io::add_member(document, "Status",
                   io::json_string(sample.sample.failure.empty() ? "integrated" : "failed", allocator), allocator);
    io::add_member(document, "Groups", std::move(groups), allocator);
    const fs::path folder = _output_folder / audit_folder_name;
    std::error_code error;
    // An existing folder is not an error. The error-code overload lets the message be wrapped in
    // WriteError.
    fs::create_directories(folder, error);
    if (error) throw WriteError("Could not create the folder " + folder.string() + ": " + error.message());
    io::write_json_file(folder / record_file_name(sample.sample.sample_name), document, audit_indent, true);
}

void BatchAudit::write_run(bool stopped) const {
    // append_method_run calls this builder with the runs file's allocator. Only samples passed to
    // count_saved are listed, so a stopped run lists only the samples that got their row.
    model::append_method_run(_output_folder / runs_file_name, [&](io::JsonAllocator& allocator) {
        io::JsonValue run(rapidjson::kObjectType);
        model::add_method_stamp(run, _options.stamp, allocator);
        io::add_member(run, "Mode", io::json_string(model::to_text(_method.mode), allocator), allocator);
        io::add_member(run, "Stopped", io::JsonValue(stopped), allocator);
        io::JsonValue samples(rapidjson::kArrayType);
        for (const auto& sample : _samples) samples.PushBack(sample_entry(sample, allocator), allocator);
        io::add_member(run, "Samples", std::move(samples), allocator);
        return run;
    });
}

io::JsonValue BatchAudit::group_json(const GroupAudit& group, io::JsonAllocator& allocator) const {
    io::JsonValue object(rapidjson::kObjectType);
    // Failure comes first, then each compound with a peak as "integrated", then each compound not
    // found together with the retention time the method expected.
    if (!group.failure.empty()) io::add_member(object, "Failure", io::json_string(group.failure, allocator), allocator);
    for (const auto& [compound, record] : group.peak_results) {
        io::JsonValue item(rapidjson::kObjectType);
        io::add_member(item, "Status", io::json_string("integrated", allocator), allocator);
        io::add_member(item, "Peaks", peak_audit(record, allocator), allocator);
        io::add_member(object, compound, std::move(item), allocator);
    }
    for (const auto& compound : group.not_found) {
        io::JsonValue item(rapidjson::kObjectType);
        io::add_member(item, "Status", io::json_string("not found", allocator), allocator);
        io::add_member(item, "Expected Retention Time", io::JsonValue(expected_rt(compound)), allocator);
        io::add_member(object, compound, std::move(item), allocator);
    }
    return object;
}

double BatchAudit::expected_rt(const std::string& compound) const {
    // A linear search by exact name over the method's compounds; a name that is not there gives
    // NaN.
    const auto found = std::find_if(_method.compounds.begin(), _method.compounds.end(),
                                    [&](const model::MethodCompound& c) { return c.name == compound; });
    return found != _method.compounds.end() ? found->rt : std::numeric_limits<double>::quiet_NaN();
}

}  // namespace elutra::integration
