/*
 * Converts FID run data between its in-memory structs and RapidJSON values, in both directions.
 * The writing half builds each sample object from metadata, raw columns, optional processed
 * results and any extra entries kept from a stored file. The reading half walks the same keys
 * back, reads a JSON null where a number is expected as NaN, and sends every shape it does not
 * accept to layout_error, which throws ParseError. Missing peaks round-trip through two markers: a
 * bare [NaN] array for automatic runs and {"Values": [NaN]} for manual ones. Unknown sample keys
 * are held as compact JSON text on reading and parsed again on writing, so a rewrite keeps them.
 */
#include "fid/run_data.hpp"

#include <cmath>
#include <limits>
#include <string>

#include "io/error.hpp"

namespace elutra::fid {

namespace {

using io::JsonAllocator;
using io::JsonValue;

// Written as the single element of a missing-peak marker, and returned by number() when the file
// holds null instead of a number.
constexpr double nan_value = std::numeric_limits<double>::quiet_NaN();

// ---- writing ---------------------------------------------------------------------------------

JsonValue number_array(const std::vector<double>& values, JsonAllocator& allocator) {
    // Reserve sizes the array once for all values. Non-finite doubles are pushed like any others;
    // how they appear in text depends on the writer.
    JsonValue array(rapidjson::kArrayType);
    array.Reserve(static_cast<rapidjson::SizeType>(values.size()), allocator);
    for (const double value : values) array.PushBack(value, allocator);
    return array;
}

// Writes the matrix row-major as an array of row arrays, so a 2×2 covariance becomes [[a, b], [c,
// d]]. fit_candidate_from_json reads it back only if it is square.
JsonValue matrix_rows(const Eigen::MatrixXd& matrix, JsonAllocator& allocator) {
    JsonValue rows(rapidjson::kArrayType);
    for (Eigen::Index r = 0; r < matrix.rows(); ++r) {
        JsonValue row(rapidjson::kArrayType);
        for (Eigen::Index c = 0; c < matrix.cols(); ++c) row.PushBack(matrix(r, c), allocator);
        rows.PushBack(row, allocator);
    }
    return rows;
}

// The one-element [NaN] list that is_nan_list recognises on reading. It is used bare for an
// automatic missing peak and under "Values" for a manual one.
JsonValue nan_list(JsonAllocator& allocator) {
    JsonValue array(rapidjson::kArrayType);
    array.PushBack(nan_value, allocator);
    return array;
}

JsonValue section_json(const MetadataSection& section, JsonAllocator& allocator) {
    JsonValue object(rapidjson::kObjectType);
    for (const auto& [key, text] : section) {
        io::add_member(object, key, io::json_string(text, allocator), allocator);
    }
    return object;
}

// Each entry is written according to the variant it holds: plain text stays a JSON string, and a
// section becomes a nested object of strings. Nesting therefore goes one level deep.
JsonValue metadata_json(const Metadata& metadata, JsonAllocator& allocator) {
    JsonValue object(rapidjson::kObjectType);
    for (const auto& [key, value] : metadata) {
        JsonValue member = std::holds_alternative<std::string>(value)
                               ? io::json_string(std::get<std::string>(value), allocator)
                               : section_json(std::get<MetadataSection>(value), allocator);
        io::add_member(object, key, std::move(member), allocator);
    }
    return object;
}

JsonValue raw_data_json(const RawData& raw_data, JsonAllocator& allocator) {
    JsonValue object(rapidjson::kObjectType);
    for (const Column& column : raw_data.columns) {
        io::add_member(object, column.name, number_array(column.values, allocator), allocator);
    }
    return object;
}

// Keys are added in the order of the file layout. The best-fit area is written only when present,
// so manual results have no such key. The member count is cast to int64_t so RapidJSON stores it
// as an integer, which the reader requires through IsInt64.
JsonValue peak_result_json(const PeakResult& result, JsonAllocator& allocator) {
    JsonValue object(rapidjson::kObjectType);
    if (result.best_fit_area) {
        io::add_member(object, "Peak Area - best fit", JsonValue(*result.best_fit_area), allocator);
    }
    io::add_member(object, "Peak Area - median", JsonValue(result.median_area), allocator);
    io::add_member(object, "Peak Area - mean", JsonValue(result.mean_area), allocator);
    io::add_member(object, "Peak Area - standard deviation",
                   JsonValue(result.standard_deviation), allocator);
    io::add_member(object, "Peak Area - number of ensemble members",
                   JsonValue(static_cast<int64_t>(result.ensemble_members)), allocator);
    io::add_member(object, "Model Parameters", to_json(result.model, allocator), allocator);
    io::add_member(object, "Retention Time", JsonValue(result.retention_time), allocator);
    return object;
}

// has_retention_times picks the form of "peak dictionary". With labels {C16, C18} and times {12.1,
// 14.3} the sizes match, giving {"C16": 12.1, "C18": 14.3}. With times empty the result is ["C16",
// "C18"]. With no labels and no times, 0 == 0 selects the object form, so {} is written.
JsonValue integration_metadata_json(const IntegrationMetadata& meta, JsonAllocator& allocator) {
    JsonValue object(rapidjson::kObjectType);
    // Starts as null and becomes an object or an array in one of the two branches below.
    JsonValue dictionary;
    if (meta.has_retention_times()) {
        dictionary.SetObject();
        for (std::size_t i = 0; i < meta.labels.size(); ++i) {
            io::add_member(dictionary, meta.labels[i], JsonValue(meta.retention_times[i]), allocator);
        }
    } else {
        dictionary.SetArray();
        for (const auto& label : meta.labels) dictionary.PushBack(io::json_string(label, allocator), allocator);
    }
    io::add_member(object, "peak dictionary", std::move(dictionary), allocator);
    if (meta.x_limits) {
        JsonValue limits(rapidjson::kArrayType);
        // PushBack returns the array, so the chain appends the first limit and then the second.
        limits.PushBack(meta.x_limits->first, allocator).PushBack(meta.x_limits->second, allocator);
        io::add_member(object, "x limits", std::move(limits), allocator);
    }
    if (meta.time_column) {
        io::add_member(object, "time_column", io::json_string(*meta.time_column, allocator), allocator);
    }
    if (meta.signal_column) {
        io::add_member(object, "signal_column", io::json_string(*meta.signal_column, allocator),
                       allocator);
    }
    return object;
}

}  // namespace

// Keys follow the layout order: "Metadata", "Raw Data", "Processed Data" when integrated, then
// every kept entry. A kept entry is stored as text, so it is parsed again here. JsonValue(parsed,
// allocator) deep-copies it into the caller's allocator; without the copy it would point into
// `parsed`, which is destroyed at the end of each loop pass.
JsonValue to_json(const SampleRecord& record, JsonAllocator& allocator) {
    JsonValue object(rapidjson::kObjectType);
    io::add_member(object, "Metadata", metadata_json(record.metadata, allocator), allocator);
    io::add_member(object, "Raw Data", raw_data_json(record.raw_data, allocator), allocator);
    if (record.processed_data) {
        JsonValue processed(rapidjson::kObjectType);
        // Each label goes through the PeakEntry overload, which chooses between a result object
        // and one of the two missing-peak markers.
        for (const auto& [label, entry] : *record.processed_data) {
            io::add_member(processed, label, to_json(entry, allocator), allocator);
        }
        io::add_member(object, "Processed Data", std::move(processed), allocator);
    }
    for (const auto& [key, text] : record.other_entries) {
        const io::JsonDocument parsed = io::parse_json(text, key);
        io::add_member(object, key, JsonValue(parsed, allocator), allocator);
    }
    return object;
}

namespace {

// ---- reading ---------------------------------------------------------------------------------

[[noreturn]] void layout_error(std::string_view what) {
    // All read failures end here. For example, a missing "pcov" gives: Unexpected layout of the
    // FID result data at missing "pcov".
    throw ParseError("Unexpected layout of the FID result data at " + std::string(what) + ".");
}

// Returns nullptr for an absent key, so optional keys can be tested in an if. FindMember needs an
// object, and every caller checks IsObject first.
const JsonValue* member(const JsonValue& object, const char* key) {
    const auto it = object.FindMember(key);
    return it == object.MemberEnd() ? nullptr : &it->value;
}

// For keys the layout demands; an absent key throws with the key named in the message.
const JsonValue& required(const JsonValue& object, const char* key) {
    const JsonValue* value = member(object, key);
    if (value == nullptr) layout_error(std::string("missing \"") + key + "\"");
    return *value;
}

// null maps to NaN. Any other non-number throws. layout_error never returns, so no value is needed
// after it.
double number(const JsonValue& value, std::string_view where) {
    if (value.IsNumber()) return value.GetDouble();
    if (value.IsNull()) return nan_value;
    layout_error(where);
}

// Every element goes through number(). For example, [1, null, 3] reads as {1, NaN, 3}, while a
// string element or a non-array value throws.
std::vector<double> numbers(const JsonValue& value, std::string_view where) {
    if (!value.IsArray()) layout_error(where);
    std::vector<double> out;
    out.reserve(value.Size());
    for (const auto& element : value.GetArray()) out.push_back(number(element, where));
    return out;
}

// Copies by explicit length, so the text is not cut at an embedded NUL.
std::string text(const JsonValue& value, std::string_view where) {
    if (!value.IsString()) layout_error(where);
    return {value.GetString(), value.GetStringLength()};
}

std::string compact(const JsonValue& value) { return io::to_json_text(value, 0); }

// Metadata is text as exported; anything else found in a stored file is kept as its JSON text.
std::string metadata_text(const JsonValue& value) {
    return value.IsString() ? std::string(value.GetString(), value.GetStringLength()) : compact(value);
}

// An object value becomes a section, and anything else becomes text through metadata_text. Inside
// a section a nested object is kept as its JSON text. With insert_or_assign, a key that appears
// twice keeps the value read last.
Metadata metadata_from_json(const JsonValue& json) {
    if (!json.IsObject()) layout_error("\"Metadata\"");
    Metadata metadata;
    for (const auto& m : json.GetObject()) {
        std::string key(m.name.GetString(), m.name.GetStringLength());
        if (m.value.IsObject()) {
            MetadataSection section;
            for (const auto& entry : m.value.GetObject()) {
                section.insert_or_assign(entry.name.GetString(), metadata_text(entry.value));
            }
            metadata.insert_or_assign(std::move(key), std::move(section));
        } else {
            metadata.insert_or_assign(std::move(key), metadata_text(m.value));
        }
    }
    return metadata;
}

// Every member must be an array of numbers or nulls. Columns keep the order of the file, and
// RawData::column relies on that order when it searches.
RawData raw_data_from_json(const JsonValue& json) {
    if (!json.IsObject()) layout_error("\"Raw Data\"");
    RawData raw;
    for (const auto& m : json.GetObject()) {
        raw.columns.push_back({m.name.GetString(), numbers(m.value, "\"Raw Data\"")});
    }
    return raw;
}

// True only for exactly one element that is a number and NaN. [null] fails the IsNumber test and
// is rejected as a missing-peak marker.
bool is_nan_list(const JsonValue& value) {
    return value.IsArray() && value.Size() == 1 && value[0].IsNumber() && std::isnan(value[0].GetDouble());
}

// Three shapes are accepted. An array must be [NaN] and means an automatic missing peak. An object
// with "Values" means a manual missing peak: only that key is inspected, and any other keys are
// ignored. Any other object must hold every required result key.
PeakEntry peak_entry_from_json(const JsonValue& json, std::string_view label) {
    const std::string where = "the result of '" + std::string(label) + "'";
    if (json.IsArray()) {
        if (!is_nan_list(json)) layout_error(where);
        return MissingPeak{MissingPeak::Style::automatic};
    }
    if (!json.IsObject()) layout_error(where);
    if (const JsonValue* values = member(json, "Values")) {
        if (!is_nan_list(*values)) layout_error(where);
        return MissingPeak{MissingPeak::Style::manual};
    }
    PeakResult result;
    if (const JsonValue* best = member(json, "Peak Area - best fit")) result.best_fit_area = number(*best, where);
    result.median_area = number(required(json, "Peak Area - median"), where);
    result.mean_area = number(required(json, "Peak Area - mean"), where);
    result.standard_deviation = number(required(json, "Peak Area - standard deviation"), where);
    const JsonValue& members = required(json, "Peak Area - number of ensemble members");
    // Rejects a double such as 100.0, because RapidJSON does not report a double as Int64.
    if (!members.IsInt64()) layout_error(where);
    result.ensemble_members = members.GetInt64();
    result.model = fit_candidate_from_json(required(json, "Model Parameters"));
    result.retention_time = number(required(json, "Retention Time"), where);
    return result;
}

// An object dictionary fills labels and retention times pairwise, so has_retention_times holds. An
// array fills labels only. If "peak dictionary" is absent, both stay empty.
IntegrationMetadata integration_metadata_from_json(const JsonValue& json) {
    const std::string where = "\"Integration Metadata\"";
    if (!json.IsObject()) layout_error(where);
    IntegrationMetadata meta;
    if (const JsonValue* dictionary = member(json, "peak dictionary")) {
        if (dictionary->IsObject()) {
            for (const auto& m : dictionary->GetObject()) {
                meta.labels.emplace_back(m.name.GetString(), m.name.GetStringLength());
                meta.retention_times.push_back(number(m.value, where));
            }
        } else if (dictionary->IsArray()) {
            for (const auto& label : dictionary->GetArray()) meta.labels.push_back(text(label, where));
        } else {
            layout_error(where);
        }
    }
    if (const JsonValue* limits = member(json, "x limits")) {
        const auto values = numbers(*limits, where);
        // "x limits" must hold exactly two numbers; [1, 2, 3] or [5] throws.
        if (values.size() != 2) layout_error(where);
        meta.x_limits = std::pair{values[0], values[1]};
    }
    if (const JsonValue* name = member(json, "time_column")) meta.time_column = text(*name, where);
    if (const JsonValue* name = member(json, "signal_column")) meta.signal_column = text(*name, where);
    return meta;
}

}  // namespace

// Recognised keys are parsed, and any other key is kept as compact text for rewriting. When
// "Metadata" or "Raw Data" is absent, the default empty value is left. processed_data is set only
// when "Processed Data" is present, so such a record still counts as not integrated.
SampleRecord sample_record_from_json(const JsonValue& json, std::string_view name) {
    if (!json.IsObject()) layout_error("sample '" + std::string(name) + "'");
    SampleRecord record;
    for (const auto& m : json.GetObject()) {
        const std::string_view key(m.name.GetString(), m.name.GetStringLength());
        if (key == "Metadata") {
            record.metadata = metadata_from_json(m.value);
        } else if (key == "Raw Data") {
            record.raw_data = raw_data_from_json(m.value);
        } else if (key == "Processed Data") {
            if (!m.value.IsObject()) layout_error("\"Processed Data\" of '" + std::string(name) + "'");
            ProcessedData processed;
            for (const auto& entry : m.value.GetObject()) {
                processed.insert_or_assign(entry.name.GetString(),
                                           peak_entry_from_json(entry.value, entry.name.GetString()));
            }
            record.processed_data = std::move(processed);
        } else {
            record.other_entries.insert_or_assign(std::string(key), compact(m.value));
        }
    }
    return record;
}

// Linear search that returns the first column with that name.
const std::vector<double>& RawData::column(std::string_view name) const {
    for (const Column& c : columns) {
        if (c.name == name) return c.values;
    }
    throw KeyError("The raw data has no column '" + std::string(name) + "'.");
}

std::vector<double>& RawData::column(std::string_view name) {
    // Reuses the const lookup and casts the constness of the result away; the object this overload
    // is called on is non-const.
    return const_cast<std::vector<double>&>(std::as_const(*this).column(name));
}

// idx_interest is written as null when absent. Key order depends on the flag: when multi_flag is
// true, idx_interest comes before it, and when false it comes after. The reader looks keys up by
// name, so the order only shapes the text.
io::JsonValue to_json(const FitCandidate& candidate, io::JsonAllocator& allocator) {
    JsonValue object(rapidjson::kObjectType);
    io::add_member(object, "name", io::json_string(candidate.name, allocator), allocator);
    io::add_member(object, "x", number_array(candidate.x, allocator), allocator);
    io::add_member(object, "y", number_array(candidate.y, allocator), allocator);
    io::add_member(object, "params", number_array(candidate.params, allocator), allocator);
    io::add_member(object, "pcov", matrix_rows(candidate.pcov, allocator), allocator);
    io::add_member(object, "error", JsonValue(candidate.error), allocator);
    JsonValue index;  // null when absent
    if (candidate.idx_interest) index.SetUint64(*candidate.idx_interest);
    if (candidate.multi_flag) {
        io::add_member(object, "idx_interest", std::move(index), allocator);
        io::add_member(object, "multi_flag", JsonValue(true), allocator);
    } else {
        io::add_member(object, "multi_flag", JsonValue(false), allocator);
        io::add_member(object, "idx_interest", std::move(index), allocator);
    }
    return object;
}

io::JsonValue to_json(const PeakEntry& entry, io::JsonAllocator& allocator) {
    if (const auto* result = std::get_if<PeakResult>(&entry)) return peak_result_json(*result, allocator);
    // The first test rules out PeakResult, so this get always finds a MissingPeak. Its style picks
    // the bare marker or the "Values" object.
    if (std::get<MissingPeak>(entry).style == MissingPeak::Style::automatic) return nan_list(allocator);
    JsonValue object(rapidjson::kObjectType);
    io::add_member(object, "Values", nan_list(allocator), allocator);
    return object;
}

// "Samples" is always written, even as {}, and "Integration Metadata" only when it is set.
io::JsonValue to_json(const RunData& run_data, io::JsonAllocator& allocator) {
    JsonValue samples(rapidjson::kObjectType);
    for (const auto& [name, record] : run_data.samples) {
        io::add_member(samples, name, to_json(record, allocator), allocator);
    }
    JsonValue object(rapidjson::kObjectType);
    io::add_member(object, "Samples", std::move(samples), allocator);
    if (run_data.integration_metadata) {
        io::add_member(object, "Integration Metadata",
                       integration_metadata_json(*run_data.integration_metadata, allocator), allocator);
    }
    return object;
}

// The covariance size comes from the number of rows, and each row must hold exactly that many
// numbers. [[1, 0], [0, 1]] gives a 2×2 matrix, [[1, 0]] throws because its row has 2 entries for
// n = 1, and [] gives 0×0.
FitCandidate fit_candidate_from_json(const io::JsonValue& json) {
    const std::string where = "\"Model Parameters\"";
    if (!json.IsObject()) layout_error(where);
    FitCandidate candidate;
    candidate.name = text(required(json, "name"), where);
    candidate.x = numbers(required(json, "x"), where);
    candidate.y = numbers(required(json, "y"), where);
    candidate.params = numbers(required(json, "params"), where);
    const JsonValue& rows = required(json, "pcov");
    if (!rows.IsArray()) layout_error(where);
    const auto n = static_cast<Eigen::Index>(rows.Size());
    candidate.pcov.resize(n, n);
    for (Eigen::Index r = 0; r < n; ++r) {
        const auto row = numbers(rows[static_cast<rapidjson::SizeType>(r)], where);
        if (static_cast<Eigen::Index>(row.size()) != n) layout_error(where);
        for (Eigen::Index c = 0; c < n; ++c) candidate.pcov(r, c) = row[static_cast<std::size_t>(c)];
    }
    candidate.error = number(required(json, "error"), where);
    // The key must be present but may be null. A negative or fractional index fails IsUint64 and
    // throws.
    const JsonValue& index = required(json, "idx_interest");
    if (index.IsUint64()) {
        candidate.idx_interest = index.GetUint64();
    } else if (!index.IsNull()) {
        layout_error(where);
    }
    const JsonValue& flag = required(json, "multi_flag");
    if (!flag.IsBool()) layout_error(where);
    candidate.multi_flag = flag.GetBool();
    return candidate;
}

// A file without "Samples" reads as a run with no samples. Unlike sample records, unknown
// top-level keys are not kept. A sample name that appears twice keeps the record read last.
RunData run_data_from_json(const io::JsonValue& json) {
    if (!json.IsObject()) layout_error("the top level");
    RunData run;
    if (const JsonValue* samples = member(json, "Samples")) {
        if (!samples->IsObject()) layout_error("\"Samples\"");
        for (const auto& m : samples->GetObject()) {
            std::string name(m.name.GetString(), m.name.GetStringLength());
            SampleRecord record = sample_record_from_json(m.value, name);
            run.samples.insert_or_assign(std::move(name), std::move(record));
        }
    }
    if (const JsonValue* meta = member(json, "Integration Metadata")) {
        run.integration_metadata = integration_metadata_from_json(*meta);
    }
    return run;
}

}  // namespace elutra::fid
