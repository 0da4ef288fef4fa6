/*
 * Reads and writes the compound group files as JSON and converts their content for the editor and
 * for integration. parse_gdgt_meta turns each top-level member into a GroupRecord, checking the
 * shape of checked, traces and window, and put_group keeps names unique. gdgt_meta_text writes the
 * same shape back. json_to_groups hands the editor every group, while json_to_gdgt_meta keeps only
 * enabled groups with non-blank traces and splits their labels into compound names.
 */
#include "integration/gdgt_meta_file.hpp"

#include <algorithm>

#include "io/text.hpp"
#include "io/data_paths.hpp"
#include "io/error.hpp"
#include "io/json.hpp"
#include "io/text_file.hpp"

namespace elutra::integration {
namespace fs = std::filesystem;

namespace {

constexpr int kFileIndent = 2;

std::string trimmed(std::string_view text) { return std::string(io::trim(text)); }

// Adds or, for a key seen before, replaces in place (the later value wins, the first position stays).
void put_group(GdgtMetaContent& content, GroupRecord record) {
    // Example: adding A, B, then A again leaves [A, B], with the second A's traces and window.
    const auto existing = std::find_if(content.groups.begin(), content.groups.end(),
                                       [&](const GroupRecord& g) { return g.name == record.name; });
    if (existing != content.groups.end()) {
        *existing = std::move(record);
    } else {
        content.groups.push_back(std::move(record));
    }
}

[[noreturn]] void fail(std::string_view source, const std::string& key, std::string_view what) {
    throw ParseError("Could not read " + std::string(source) + ": group \"" + key + "\" " + std::string(what));
}

io::Number parse_bound(const io::JsonValue& bound) {
    // Integers are flagged integral so bound_value writes them back without a fraction: a window
    // read as [10, 12.5] is saved as [10, 12.5], not [10.0, 12.5].
    return bound.IsDouble() ? io::Number(bound.GetDouble()) : io::Number::integral(bound.GetInt64());
}

// A window is [start, end]; any other length cannot be analysed, so it is refused on reading.
model::TimeWindow parse_window(const io::JsonValue& window, const std::string& key, std::string_view source) {
    if (!window.IsArray() || window.Size() != 2 || !window[0].IsNumber() || !window[1].IsNumber()) {
        fail(source, key, "has a \"window\" that is not two numbers [start, end]");
    }
    return {parse_bound(window[0]), parse_bound(window[1])};
}

io::JsonValue bound_value(const io::Number& bound) {
    return bound.integer ? io::JsonValue(static_cast<int64_t>(bound.value)) : io::JsonValue(bound.value);
}

// Missing keys keep the GroupRecord defaults (enabled, window [0, 0], no traces); members other
// than checked, traces and window are ignored.
GroupRecord parse_group(const std::string& key, const io::JsonValue& value, std::string_view source) {
    if (!value.IsObject()) {
        fail(source, key, "is not an object");
    }
    GroupRecord record;
    record.name = key;
    if (const auto checked = value.FindMember("checked"); checked != value.MemberEnd()) {
        if (!checked->value.IsBool()) {
            fail(source, key, "has a \"checked\" value that is not true or false");
        }
        record.enabled = checked->value.GetBool();
    }
    if (const auto traces = value.FindMember("traces"); traces != value.MemberEnd()) {
        if (!traces->value.IsObject()) {
            fail(source, key, "has \"traces\" that are not an object");
        }
        for (const auto& trace : traces->value.GetObject()) {
            if (!trace.value.IsString()) {
                fail(source, key, "has a trace label that is not text");
            }
            // Traces keep their order in the file.
            record.traces.emplace_back(trace.name.GetString(), trace.value.GetString());
        }
    }
    if (const auto window = value.FindMember("window"); window != value.MemberEnd()) {
        record.window = parse_window(window->value, key, source);
    }
    return record;
}

std::vector<GroupRecord> standard_first(std::vector<GroupRecord> groups) {
    // stable_partition moves every group named Standard to the front and keeps the relative order
    // of the rest.
    std::stable_partition(groups.begin(), groups.end(), [](const GroupRecord& g) { return g.name == "Standard"; });
    return groups;
}

// Splits on commas, trims each piece and drops empty ones. Example: "A, B ,," gives the list {A,
// B}, while "A" is returned alone as a single name rather than as a list.
model::TraceCompounds split_label(const std::string& label) {
    std::vector<std::string> parts;
    std::size_t start = 0;
    for (;;) {
        const auto comma = label.find(',', start);
        auto part = trimmed(std::string_view(label).substr(start, comma == std::string::npos ? std::string::npos
                                                                                            : comma - start));
        if (!part.empty()) {
            parts.push_back(std::move(part));
        }
        if (comma == std::string::npos) {
            break;
        }
        start = comma + 1;
    }
    if (parts.size() == 1) {
        return parts.front();
    }
    return parts;
}

}  // namespace

fs::path gdgt_meta_path() { return io::data_folder() / "gdgt_meta.json"; }
fs::path gdgt_meta_default_path() { return io::data_folder() / "gdgt_meta_default.json"; }

GdgtMetaContent parse_gdgt_meta(std::string_view text, std::string_view source) {
    const io::JsonDocument document = io::parse_json(text, source);
    // Duplicate member names in the text collapse through put_group into one record at the first
    // one's position.
    if (!document.IsObject()) {
        throw ParseError("Could not read " + std::string(source) + ": expected an object of compound groups");
    }
    GdgtMetaContent content;
    for (const auto& member : document.GetObject()) {
        const std::string key = member.name.GetString();
        put_group(content, parse_group(key, member.value, source));
    }
    return content;
}

std::string gdgt_meta_text(const GdgtMetaContent& content) {
    io::JsonDocument document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    for (const auto& group : content.groups) {
        io::JsonValue traces(rapidjson::kObjectType);
        for (const auto& [trace, label] : group.traces) {
            io::add_member(traces, trace, io::json_string(label, allocator), allocator);
        }
        io::JsonValue window(rapidjson::kArrayType);
        window.PushBack(bound_value(group.window.start), allocator);
        window.PushBack(bound_value(group.window.end), allocator);
        // Each group is written with checked, traces and window in that order, its trace pairs in
        // record order.
        io::JsonValue value(rapidjson::kObjectType);
        io::add_member(value, "checked", io::JsonValue(group.enabled), allocator);
        io::add_member(value, "traces", std::move(traces), allocator);
        io::add_member(value, "window", std::move(window), allocator);
        io::add_member(document, group.name, std::move(value), allocator);
    }
    // Indented by two spaces per level.
    return io::to_json_text(document, kFileIndent);
}

GdgtMetaContent load_gdgt_meta_json(const fs::path& path) {
    return parse_gdgt_meta(io::read_text_file(path), path.string());
}

// The defaults file goes through the same parser, so it must have the same shape.
GdgtMetaContent load_gdgt_default_json(const fs::path& path) { return load_gdgt_meta_json(path); }

void save_gdgt_meta_json(const GdgtMetaContent& content, const fs::path& path) {
    // The text is built in full before write_file_atomically replaces the file.
    io::write_file_atomically(path, gdgt_meta_text(content));
}

model::GdgtMetaSet json_to_gdgt_meta(const GdgtMetaContent& content) {
    model::GdgtMetaSet set;
    for (const auto& group : standard_first(content.groups)) {
        if (!group.enabled) {
            continue;
        }
        model::TraceCompoundMap compounds;
        for (const auto& [raw_trace, raw_label] : group.traces) {
            const std::string trace = trimmed(raw_trace);
            const std::string label = trimmed(raw_label);
            // Blank traces or labels are skipped after trimming, so a group may be appended with
            // no compounds.
            if (trace.empty() || label.empty()) {
                continue;
            }
            compounds.emplace_back(trace, split_label(label));
        }
        set.append_group(group.name, std::move(compounds), group.window);
    }
    return set;
}

std::vector<GroupRecord> json_to_groups(const GdgtMetaContent& content) { return standard_first(content.groups); }

GdgtMetaContent groups_to_json(const std::vector<GroupRecord>& records) {
    GdgtMetaContent content;
    for (auto record : records) {
        // Records are taken by value, so trimming leaves the caller's vector alone. Example: names
        // " A " and "" become A and GDGT. Two blank names both become GDGT and merge into one
        // record at the first one's place, holding the second one's data.
        record.name = trimmed(record.name);
        if (record.name.empty()) {
            record.name = "GDGT";
        }
        put_group(content, std::move(record));
    }
    return content;
}

}  // namespace elutra::integration
