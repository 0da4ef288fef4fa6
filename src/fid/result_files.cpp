/*
 * Writes and edits a run's result files. round_dict_floats rounds a copy of the run data before it
 * is written. save_json turns the data into a document through clean_for_json and writes it into a
 * folder it creates. output_csv gathers the labels of every sample and has table_text build both
 * tables, which differ only in the cell function. save_results reports save_json failures instead
 * of raising them, and delete_samples edits the "Samples" object of a parsed file and writes the
 * whole document back.
 */
#include "fid/result_files.hpp"

#include <algorithm>
#include <exception>
#include <limits>
#include <set>
#include <variant>

#include "fid/import_data.hpp"
#include "fid/rounding.hpp"
#include "io/csv_writer.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"

namespace elutra::fid {

namespace fs = std::filesystem;

namespace {

void round_all(std::vector<double>& values, int decimals) {
    for (double& v : values) v = round_decimals(v, decimals);
}

void round_entry(PeakEntry& entry, int decimals) {
    auto* result = std::get_if<PeakResult>(&entry);
    // Entries holding another alternative than PeakResult are left unrounded.
    if (!result) return;
    // Areas keep significant digits (six); times and errors keep decimals.
    constexpr int area_digits = 6;
    // The best-fit area is optional and is rounded only when present.
    if (result->best_fit_area) result->best_fit_area = round_significant(*result->best_fit_area, area_digits);
    for (double* v : {&result->median_area, &result->mean_area, &result->standard_deviation}) {
        *v = round_significant(*v, area_digits);
    }
    for (double* v : {&result->retention_time, &result->model.error}) {
        *v = round_decimals(*v, decimals);
    }
}

// The table cell of one label of one sample, or NaN (an empty cell) when there is none.
using CellValue = double (*)(const PeakResult&);

// Each row starts with the sample name and has one cell per label. A sample without processed
// data, without the label, or with a non-PeakResult entry gets NaN. For labels {A, B} and a sample
// holding only A, the B cell is NaN.
std::string table_text(const RunData& data, const std::vector<std::string>& labels, CellValue cell) {
    io::CsvWriter csv;
    csv.field("Lab ID");
    for (const auto& label : labels) csv.field(label);
    csv.end_row();
    for (const auto& [name, record] : data.samples) {
        csv.field(name);
        for (const auto& label : labels) {
            const PeakEntry* entry = record.processed_data ? record.processed_data->find(label) : nullptr;
            const auto* result = entry ? std::get_if<PeakResult>(entry) : nullptr;
            csv.number(result ? cell(*result) : std::numeric_limits<double>::quiet_NaN());
        }
        csv.end_row();
    }
    return csv.take();
}

}  // namespace

RunData round_dict_floats(const RunData& data_dict, int default_decimals) {
    // Works on a copy, so the caller's data keeps full precision.
    RunData rounded = data_dict;
    for (auto& [name, record] : rounded.samples) {
        for (Column& column : record.raw_data.columns) round_all(column.values, default_decimals);
        if (!record.processed_data) continue;
        for (auto& [label, entry] : *record.processed_data) round_entry(entry, default_decimals);
    }
    if (auto& meta = rounded.integration_metadata) {
        round_all(meta->retention_times, default_decimals);
        if (meta->x_limits) {
            meta->x_limits = std::pair(round_decimals(meta->x_limits->first, default_decimals),
                                       round_decimals(meta->x_limits->second, default_decimals));
        }
    }
    return rounded;
}

io::JsonDocument clean_for_json(const RunData& data_dict) {
    io::JsonDocument document;
    io::JsonValue value = to_json(data_dict, document.GetAllocator());
    // The cast selects the value's Swap, which exchanges only the root contents and keeps the
    // document's allocator, the one that owns the memory of value.
    static_cast<io::JsonValue&>(document).Swap(value);
    return document;
}

void save_json(const RunData& data_dict, const fs::path& output_folder) {
    fs::create_directories(output_folder);
    io::write_json_file(output_folder / result_file_name, clean_for_json(data_dict), result_file_indent);
}

void output_csv(const RunData& data_dict, const fs::path& output_folder) {
    // The set drops labels shared by several samples, so each label gets a single column.
    std::set<std::string> label_set;  // std::string orders UTF-8 text by code point
    for (const auto& [name, record] : data_dict.samples) {
        if (!record.processed_data) continue;
        for (const auto& [label, entry] : *record.processed_data) label_set.insert(label);
    }
    const std::vector<std::string> labels(label_set.begin(), label_set.end());
    fs::create_directories(output_folder);
    io::write_file_atomically(output_folder / peak_areas_file_name,
                              table_text(data_dict, labels, [](const PeakResult& r) {
                                  // A missing best-fit area becomes NaN, the same cell as a
                                  // missing label.
                                  return r.best_fit_area.value_or(std::numeric_limits<double>::quiet_NaN());
                              }));
    io::write_file_atomically(output_folder / retention_times_file_name,
                              table_text(data_dict, labels, [](const PeakResult& r) { return r.retention_time; }));
}

void save_results(const RunData& data_dict, const fs::path& output_folder, std::ostream& out) {
    // Only std::exception is caught; anything else thrown still propagates.
    try {
        save_json(data_dict, output_folder);
    } catch (const std::exception& e) {
        out << "Error saving JSON: " << e.what() << '\n';
    }
}

std::optional<RunData> load_results(const fs::path& file, bool list_samples, bool list_processed,
                                    std::ostream& out) {
    return load_result_file(file, list_samples, list_processed, out);
}

void delete_samples(const fs::path& file, const std::vector<std::string>& fragments, std::ostream& out) {
    std::error_code error;
    // The error_code overload makes an unreadable path report as not found instead of throwing a
    // filesystem error.
    if (!fs::is_regular_file(file, error)) throw FileNotFound("No such file: '" + file.string() + "'");
    io::JsonDocument document = io::read_json_file(file);
    io::JsonValue* samples = nullptr;
    // Without an object "Samples", names stays empty: every fragment reports no match, yet the
    // file is still rewritten.
    if (document.IsObject()) {
        const auto it = document.FindMember("Samples");
        if (it != document.MemberEnd() && it->value.IsObject()) samples = &it->value;
    }
    // The names are copied first, so erasing members never disturbs the loop over them.
    std::vector<std::string> names;
    if (samples) {
        for (const auto& member : samples->GetObject()) names.emplace_back(member.name.GetString());
    }
    for (const std::string& fragment : fragments) {
        bool matched = false;
        for (const std::string& name : names) {
            // Matching is by substring, so an empty fragment matches every name.
            if (name.find(fragment) == std::string::npos) continue;
            matched = true;
            // EraseMember keeps the order of the remaining samples.
            const auto it = samples->FindMember(io::JsonValue(rapidjson::StringRef(name.data(), name.size())));
            if (it != samples->MemberEnd()) samples->EraseMember(it);
            out << "Deleted sample: " << name << "  (matched '" << fragment << "')\n";
        }
        if (!matched) out << "Could not delete any samples matching '" << fragment << "'\n";
    }
    // The file is rewritten even when no fragment matched.
    io::write_json_file(file, document, result_file_indent);
}

}  // namespace elutra::fid
