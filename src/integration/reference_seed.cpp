/*
 * Reads a stored per-sample JSON record back into peak results. Each top-level member that is an
 * object is taken as a group that maps compound names to their values. Only compound values
 * holding "Area", "Retention Time" and "Model Type" arrays become records. A read error or a
 * non-object top level gives empty results instead of an exception.
 */
#include "integration/reference_seed.hpp"

#include <limits>

#include "io/error.hpp"
#include "io/json.hpp"

namespace elutra::integration {
namespace {

std::vector<double> numbers(const io::JsonValue& array) {
    std::vector<double> values;
    for (const auto& item : array.GetArray()) {
        // A non-number entry becomes NaN rather than being dropped, so the vector keeps the length
        // and positions of the array.
        values.push_back(item.IsNumber() ? item.GetDouble() : std::numeric_limits<double>::quiet_NaN());
    }
    return values;
}

std::vector<std::string> texts(const io::JsonValue& array) {
    std::vector<std::string> values;
    for (const auto& item : array.GetArray()) {
        // A non-string entry becomes an empty string, so model types stay position for position
        // with areas and retention times.
        values.emplace_back(item.IsString() ? item.GetString() : "");
    }
    return values;
}

// A compound value that lacks any of the three arrays, or holds one that is not an array, is not a
// peak record and is skipped.
bool is_peak_record(const io::JsonValue& value) {
    return value.IsObject() && value.HasMember("Area") && value["Area"].IsArray() &&
           value.HasMember("Retention Time") && value["Retention Time"].IsArray() && value.HasMember("Model Type") &&
           value["Model Type"].IsArray();
}

}  // namespace

analysis::PeakResults reference_peaks_from_record(const std::filesystem::path& record_path) {
    analysis::PeakResults peaks;
    io::JsonDocument document;
    try {
        document = io::read_json_file(record_path);
    } catch (const Error&) {
        return peaks;
    }
    if (!document.IsObject()) {
        return peaks;
    }
    for (const auto& group : document.GetObject()) {
        if (!group.value.IsObject()) {
            continue;  // the "Sample Name" member
        }
        for (const auto& compound : group.value.GetObject()) {
            if (!is_peak_record(compound.value)) {
                continue;
            }
            analysis::PeakRecord& record = peaks.record(compound.name.GetString());
            // Reset first, so nothing the reference held before survives and only the three arrays
            // below are filled.
            record = {};
            record.area = numbers(compound.value["Area"]);
            record.retention_time = numbers(compound.value["Retention Time"]);
            record.model_type = texts(compound.value["Model Type"]);
        }
    }
    return peaks;
}

}  // namespace elutra::integration
