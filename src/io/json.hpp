#pragma once
// JSON files on RapidJSON: the bare tokens NaN, Infinity and -Infinity are read and
// written, member order is kept, non-ASCII text is written as \u escapes and numbers
// use the project's shortest round-trip number text (10.0, 1e-05).

#include <filesystem>
#include <string>
#include <string_view>

#include <rapidjson/document.h>

namespace elutra::io {

using JsonDocument = rapidjson::Document;
using JsonValue = rapidjson::Value;
using JsonAllocator = rapidjson::Document::AllocatorType;

// Parses text; a fault gives a ParseError naming source, line and column.
JsonDocument parse_json(std::string_view text, std::string_view source = "JSON text");
// FileNotFound when the file does not exist.
JsonDocument read_json_file(const std::filesystem::path& path);

// indent > 0: one member or element per line, indented by that many spaces.
// indent == 0: everything on one line without spaces.
std::string to_json_text(const JsonValue& value, int indent);
// Writes the file whole (temporary file, then rename), with a final line break
// only when trailing_newline is set.
void write_json_file(const std::filesystem::path& path, const JsonValue& value, int indent,
                     bool trailing_newline = false);

// Small builders, so callers do not repeat allocator plumbing.
JsonValue json_string(std::string_view text, JsonAllocator& allocator);
void add_member(JsonValue& object, std::string_view key, JsonValue value, JsonAllocator& allocator);

}  // namespace elutra::io
