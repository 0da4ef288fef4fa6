#pragma once
// The compound metadata files "gdgt_meta.json" (the user's saved groups) and
// "gdgt_meta_default.json" (factory defaults), both in the program's data folder,
// and the conversions between their content, editor group records and GdgtMetaSet.

#include <filesystem>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "model/gdgt_meta_set.hpp"

namespace elutra::integration {

// One compound group as the editor and the files hold it.
struct GroupRecord {
    std::string name;
    bool enabled = true;
    model::TimeWindow window{0.0, 0.0};
    // Trace id to label text; the label lists compound names separated by commas.
    std::vector<std::pair<std::string, std::string>> traces;
};

// A file's groups in member order; names are unique keys.
struct GdgtMetaContent {
    std::vector<GroupRecord> groups;
};

std::filesystem::path gdgt_meta_path();          // GDGT_META_PATH
std::filesystem::path gdgt_meta_default_path();  // GDGT_META_DEFAULT_PATH

// FileNotFound when the file is missing; ParseError naming the file and the
// position of the fault when it is malformed.
GdgtMetaContent load_gdgt_meta_json(const std::filesystem::path& path = gdgt_meta_path());
GdgtMetaContent load_gdgt_default_json(const std::filesystem::path& path = gdgt_meta_default_path());
// Replaces the file whole; WriteError naming the path when it cannot be written.
void save_gdgt_meta_json(const GdgtMetaContent& content, const std::filesystem::path& path = gdgt_meta_path());

GdgtMetaContent parse_gdgt_meta(std::string_view text, std::string_view source);
std::string gdgt_meta_text(const GdgtMetaContent& content);

// Enabled groups only, "Standard" first, labels split into compound names.
model::GdgtMetaSet json_to_gdgt_meta(const GdgtMetaContent& content);
// All groups, disabled ones included, "Standard" first, taken over untrimmed.
std::vector<GroupRecord> json_to_groups(const GdgtMetaContent& content);
// Keys are the trimmed names ("GDGT" when blank); a repeated key keeps its first
// position and takes the later record's value.
GdgtMetaContent groups_to_json(const std::vector<GroupRecord>& records);

}  // namespace elutra::integration
