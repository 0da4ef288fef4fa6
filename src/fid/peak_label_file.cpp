/*
 * Reads and writes the stored peak label file as a JSON object with two optional arrays, and falls
 * back to built-in labels and limits when the file is absent. Loading fills a field only for each
 * key that is present and leaves absent keys empty. Saving therefore writes back only what was
 * loaded or set. Each limit keeps its whole or fractional form through a load and a save.
 */
#include "fid/peak_label_file.hpp"

#include "io/data_paths.hpp"
#include "io/error.hpp"
#include "io/json.hpp"

namespace elutra::fid {

namespace fs = std::filesystem;

namespace {

constexpr const char* labels_key = "Peak Labels";
constexpr const char* limits_key = "x limits";

std::vector<std::string> labels_from_json(const io::JsonValue& value) {
    if (!value.IsArray()) throw ParseError("\"Peak Labels\" in the label file is not a list.");
    std::vector<std::string> labels;
    for (const auto& item : value.GetArray()) {
        // A label that is not text, such as the number 16, is kept as its JSON text "16" rather
        // than rejected.
        labels.push_back(item.IsString() ? std::string(item.GetString(), item.GetStringLength())
                                         : io::to_json_text(item, 0));
    }
    return labels;
}

std::vector<io::Number> limits_from_json(const io::JsonValue& value) {
    if (!value.IsArray()) throw ParseError("\"x limits\" in the label file is not a list.");
    std::vector<io::Number> limits;
    for (const auto& item : value.GetArray()) {
        if (!item.IsNumber()) throw ParseError("\"x limits\" in the label file holds something that is not a number.");
        // rapidjson reports 3 as Int64 but 3.0 as a double, so each limit keeps the form it was
        // written in, and saving writes it back the same way.
        limits.push_back(item.IsInt64() ? io::Number::integral(item.GetInt64()) : io::Number(item.GetDouble()));
    }
    return limits;
}

}  // namespace

fs::path default_peak_labels_path() { return io::data_folder() / peak_labels_file_name; }

PeakLabelData default_peak_label_data() {
    return {std::vector<std::string>{"C16", "C17", "C18", "C19", "C20Z2", "C20", "C21", "C22", "C23",
                                     "C24", "C25", "C26", "C27", "C28", "C29", "C30", "C31", "C32"},
            std::vector<io::Number>{io::Number::integral(3), io::Number::integral(17)}};
}

PeakLabelData load_peak_labels(const fs::path& path) {
    std::error_code error;
    // With an error code passed, a failed existence check returns false, so an unreadable location
    // also yields the defaults instead of throwing.
    if (!fs::exists(path, error)) return default_peak_label_data();
    const io::JsonDocument document = io::read_json_file(path);
    if (!document.IsObject()) throw ParseError("The label file " + path.string() + " does not hold a JSON object.");
    PeakLabelData data;
    // An absent key leaves its field empty, while an empty list is kept as present and empty.
    if (const auto it = document.FindMember(labels_key); it != document.MemberEnd()) {
        data.peak_labels = labels_from_json(it->value);
    }
    if (const auto it = document.FindMember(limits_key); it != document.MemberEnd()) {
        data.x_limits = limits_from_json(it->value);
    }
    return data;
}

void save_peak_labels(const PeakLabelData& data, const fs::path& path) {
    io::JsonDocument document;
    document.SetObject();
    auto& allocator = document.GetAllocator();
    if (data.peak_labels) {
        io::JsonValue labels(rapidjson::kArrayType);
        for (const auto& label : *data.peak_labels) labels.PushBack(io::json_string(label, allocator), allocator);
        io::add_member(document, labels_key, std::move(labels), allocator);
    }
    if (data.x_limits) {
        io::JsonValue limits(rapidjson::kArrayType);
        for (const io::Number& limit : *data.x_limits) {
            io::JsonValue number;
            if (limit.integer) {
                // Whole-number limits are written with no fractional part, e.g. 3 rather than 3.0.
                number.SetInt64(static_cast<long long>(limit.value));
            } else {
                number.SetDouble(limit.value);
            }
            limits.PushBack(number, allocator);
        }
        io::add_member(document, limits_key, std::move(limits), allocator);
    }
    // The data folder may not exist yet on a first save; a bare file name has no parent and is
    // written relative to the working directory.
    if (path.has_parent_path()) fs::create_directories(path.parent_path());
    io::write_json_file(path, document, 4);
}

}  // namespace elutra::fid
