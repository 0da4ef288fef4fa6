/*
 * Builds one sample's JSON record as a rapidjson document whose first member is the sample name,
 * followed by one object per group. begin_group creates or resets a group object and remembers its
 * name, and set_compound writes into that object, so a group must be opened before its compounds
 * are set.
 */
#include "integration/sample_record.hpp"

#include "input/sample_table.hpp"

namespace elutra::integration {
namespace {

inline constexpr int record_indent = 3;

// Sets object[key], keeping the member's place when the key exists.
void set_member(io::JsonValue& object, std::string_view key, io::JsonValue value, io::JsonAllocator& allocator) {
    // StringRef wraps the view without copying, and FindMember compares by content and length, so
    // the key need not be null-terminated.
    const auto found = object.FindMember(io::JsonValue(rapidjson::StringRef(key.data(), key.size())));
    if (found != object.MemberEnd()) {
        found->value = std::move(value);
    } else {
        io::add_member(object, key, std::move(value), allocator);
    }
}

}  // namespace

SampleRecord::SampleRecord(std::string_view sample_name) {
    _document.SetObject();
    io::add_member(_document, input::sample_name_column, io::json_string(sample_name, _document.GetAllocator()),
                   _document.GetAllocator());
}

void SampleRecord::begin_group(std::string_view group_name) {
    set_member(_document, group_name, io::JsonValue(rapidjson::kObjectType), _document.GetAllocator());
    _group = group_name;
}

void SampleRecord::set_compound(std::string_view compound, const analysis::PeakRecord* record) {
    auto& allocator = _document.GetAllocator();
    // Relies on begin_group having added a member named _group to the document.
    io::JsonValue& group = _document[io::JsonValue(rapidjson::StringRef(_group.data(), _group.size()))];
    io::JsonValue value = record != nullptr ? analysis::peak_record_json(*record, allocator) : io::JsonValue(0);
    set_member(group, compound, std::move(value), allocator);
}

std::string SampleRecord::json_text() const { return io::to_json_text(_document, record_indent); }

void SampleRecord::write(const std::filesystem::path& path) const {
    io::write_json_file(path, _document, record_indent);
}

}  // namespace elutra::integration
