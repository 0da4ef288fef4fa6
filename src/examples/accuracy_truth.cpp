/*
 * Writes an AccuracySet to accuracy_truth.json inside a folder and reads it back, using rapidjson
 * through the io helpers. Samples form a JSON object keyed by sample name, and each sample's peaks
 * form an object keyed by compound. So the compound name is never stored inside a peak entry; the
 * reader takes it from the member key. Writer and reader must agree on every member name: "mode",
 * "samples", "retention_time_shift", "peaks" and the peak fields.
 */
#include "examples/accuracy_truth.hpp"

#include <string>

#include "io/json.hpp"

namespace elutra::examples {
namespace {

// Builds one peak's entry without its compound, which the caller adds as the key. The window
// becomes a two-element array [start, end].
io::JsonValue peak_json(const PeakTruth& truth, io::JsonAllocator& allocator) {
    io::JsonValue entry(rapidjson::kObjectType);
    io::add_member(entry, "trace", io::json_string(truth.peak.trace, allocator), allocator);
    io::add_member(entry, "kind", io::json_string(kind_name(truth.peak.kind), allocator), allocator);
    io::add_member(entry, "area", io::JsonValue(truth.peak.area), allocator);
    io::add_member(entry, "retention_time", io::JsonValue(truth.retention_time), allocator);
    io::add_member(entry, "snr", io::JsonValue(truth.snr), allocator);
    io::JsonValue window(rapidjson::kArrayType);
    // PushBack returns the array itself, so the start and end are appended in order by one chained
    // call.
    window.PushBack(truth.window_start, allocator).PushBack(truth.window_end, allocator);
    io::add_member(entry, "window", std::move(window), allocator);
    io::add_member(entry, "center", io::JsonValue(truth.peak.center), allocator);
    io::add_member(entry, "sigma", io::JsonValue(truth.peak.sigma), allocator);
    io::add_member(entry, "tau", io::JsonValue(truth.peak.tau), allocator);
    return entry;
}

// Reverses peak_json. The braced list must follow AccuracyPeak's field order: compound, trace,
// kind, area, center, sigma, tau. An unknown "kind" string makes kind_from_name throw
// std::invalid_argument.
PeakTruth peak_from_json(const std::string& compound, const io::JsonValue& entry) {
    PeakTruth truth;
    truth.peak = {compound,
                  entry["trace"].GetString(),
                  kind_from_name(entry["kind"].GetString()),
                  entry["area"].GetDouble(),
                  entry["center"].GetDouble(),
                  entry["sigma"].GetDouble(),
                  entry["tau"].GetDouble()};
    truth.retention_time = entry["retention_time"].GetDouble();
    truth.snr = entry["snr"].GetDouble();
    // Index 0 is the start and index 1 the end, matching the order in which peak_json pushed them.
    truth.window_start = entry["window"][0].GetDouble();
    truth.window_end = entry["window"][1].GetDouble();
    return truth;
}

}  // namespace

// Peaks are added in the order of sample.peaks, which is elution order within each trace, trace
// after trace. The reader rebuilds them in the file's member order.
void write_accuracy_truth(const std::filesystem::path& folder, const AccuracySet& set) {
    io::JsonDocument document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    io::add_member(document, "mode", io::json_string(set.mode, allocator), allocator);
    io::add_member(document, "time_unit", io::json_string("min", allocator), allocator);
    io::JsonValue samples(rapidjson::kObjectType);
    for (const AccuracySample& sample : set.samples) {
        io::JsonValue peaks(rapidjson::kObjectType);
        for (const PeakTruth& truth : sample.peaks) {
            io::add_member(peaks, truth.peak.compound, peak_json(truth, allocator), allocator);
        }
        io::JsonValue entry(rapidjson::kObjectType);
        io::add_member(entry, "retention_time_shift", io::JsonValue(sample.retention_shift), allocator);
        io::add_member(entry, "peaks", std::move(peaks), allocator);
        io::add_member(samples, sample.name, std::move(entry), allocator);
    }
    io::add_member(document, "samples", std::move(samples), allocator);
    io::write_json_file(folder / accuracy_truth_file_name, document, 2, true);
}

// Returns samples and peaks in the order their members appear in the file. The set's mode string
// is taken as written.
AccuracySet read_accuracy_truth(const std::filesystem::path& folder) {
    const io::JsonDocument document = io::read_json_file(folder / accuracy_truth_file_name);
    AccuracySet set{document["mode"].GetString(), {}};
    for (const auto& sample : document["samples"].GetObject()) {
        AccuracySample entry{sample.name.GetString(), sample.value["retention_time_shift"].GetDouble(), {}};
        for (const auto& peak : sample.value["peaks"].GetObject()) {
            entry.peaks.push_back(peak_from_json(peak.name.GetString(), peak.value));
        }
        set.samples.push_back(std::move(entry));
    }
    return set;
}

}  // namespace elutra::examples
