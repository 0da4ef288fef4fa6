/*
 * Keeps the remembered compound lists in one JSON object whose "compound_histories" member is an
 * array of arrays of names. Reads go through valid_histories, which drops anything malformed.
 * Every change reads the whole file, edits the lists in memory and rewrites the file through
 * save_settings_memory, which applies the size, emptiness and duplicate rules. remember and delete
 * both clean the given names the same way first, so a list is matched by its trimmed, non-blank
 * names.
 */
#include "gui/compound_memory.hpp"

#include <algorithm>

#include "io/error.hpp"
#include "io/text.hpp"
#include "io/data_paths.hpp"
#include "io/json.hpp"

namespace elutra::gui {
namespace fs = std::filesystem;

namespace {

constexpr int kFileIndent = 2;

// Trims each name and drops the blank ones, keeping their order; {" a ", "", "b"} becomes {"a",
// "b"}.
CompoundList cleaned(const CompoundList& compounds) {
    CompoundList result;
    for (const auto& name : compounds) {
        if (const auto name_trimmed = io::trim(name); !name_trimmed.empty()) {
            result.emplace_back(name_trimmed);
        }
    }
    return result;
}

// The non-empty arrays of "compound_histories"; names that are not text are skipped.
std::vector<CompoundList> valid_histories(const io::JsonValue& content) {
    std::vector<CompoundList> histories;
    if (!content.IsObject()) {
        return histories;
    }
    const auto member = content.FindMember("compound_histories");
    if (member == content.MemberEnd() || !member->value.IsArray()) {
        return histories;
    }
    for (const auto& entry : member->value.GetArray()) {
        if (!entry.IsArray()) {
            continue;
        }
        CompoundList list;
        for (const auto& name : entry.GetArray()) {
            if (name.IsString()) {
                list.emplace_back(name.GetString(), name.GetStringLength());
            }
        }
        if (!list.empty()) {
            histories.push_back(std::move(list));
        }
    }
    return histories;
}

// Removes every entry equal to list (same names in the same order), not only the first; the
// remaining entries keep their order.
std::vector<CompoundList> without(std::vector<CompoundList> histories, const CompoundList& list) {
    histories.erase(std::remove(histories.begin(), histories.end(), list), histories.end());
    return histories;
}

}  // namespace

fs::path memory_path() { return io::home_folder() / ".elutra_gui_memory.json"; }

SettingsMemory load_settings_memory(const fs::path& path) {
    try {
        // Any Error raised while reading or parsing lands in the catch below and yields an empty
        // memory.
        return {valid_histories(io::read_json_file(path))};
    } catch (const Error&) {
        return {};
    }
}

void save_settings_memory(const SettingsMemory& memory, const fs::path& path) {
    io::JsonDocument document(rapidjson::kObjectType);
    auto& allocator = document.GetAllocator();
    io::JsonValue histories(rapidjson::kArrayType);
    std::vector<const CompoundList*> written;
    for (const auto& list : memory.compound_histories) {
        const bool repeated = std::any_of(written.begin(), written.end(), [&](const auto* w) { return *w == list; });
        // Lists are taken in their stored order, so once 20 distinct non-empty ones are written
        // the later, older lists are skipped.
        if (list.empty() || repeated || written.size() == kMaxCompoundHistories) {
            continue;
        }
        written.push_back(&list);
        io::JsonValue names(rapidjson::kArrayType);
        for (const auto& name : list) {
            names.PushBack(io::json_string(name, allocator), allocator);
        }
        histories.PushBack(names, allocator);
    }
    io::add_member(document, "compound_histories", std::move(histories), allocator);
    io::write_json_file(path, document, kFileIndent);
}

std::vector<CompoundList> list_compound_histories(const fs::path& path) {
    return load_settings_memory(path).compound_histories;
}

void remember_compound_history(const CompoundList& compounds, const fs::path& path) {
    const CompoundList list = cleaned(compounds);
    if (list.empty()) {
        return;
    }
    std::vector<CompoundList> histories = without(list_compound_histories(path), list);
    // The newest list goes first; with 20 others already stored, save_settings_memory then drops
    // the last one, so the file still holds 20.
    histories.insert(histories.begin(), list);
    save_settings_memory({std::move(histories)}, path);
}

void delete_compound_history(const CompoundList& compounds, const fs::path& path) {
    save_settings_memory({without(list_compound_histories(path), cleaned(compounds))}, path);
}

}  // namespace elutra::gui
