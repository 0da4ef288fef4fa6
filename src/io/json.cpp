#include "io/json.hpp"

#include <charconv>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>
#include <rapidjson/encodings.h>
#include <rapidjson/error/en.h>
#include <rapidjson/memorystream.h>
#include <rapidjson/prettywriter.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "io/error.hpp"
#include "io/number_text.hpp"
#include "io/text.hpp"
#include "io/text_file.hpp"

namespace elutra::io {
namespace {

// The library's own full-precision number path misreads zeros and underflowing decimals
// (0e308 came back as 7.6e+227) and can crash on long ones, so numbers are parsed quickly
// first and every decimal is then re-read exactly from its token (see exact_numbers).
constexpr unsigned kParseFlags = rapidjson::kParseNanAndInfFlag;

using AsciiBuffer = rapidjson::GenericStringBuffer<rapidjson::ASCII<>>;

std::pair<std::size_t, std::size_t> line_and_column(std::string_view text, std::size_t offset) {
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < offset && i < text.size(); ++i) {
        if (text[i] == '\n') {
            ++line;
            column = 1;
        } else {
            ++column;
        }
    }
    return {line, column};
}

std::string number_token(double value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-Infinity" : "Infinity";
    }
    return format_double(value);
}

// Text that is not UTF-8 (a file name from an older system) would stop the writer halfway through
// the file and leave it unreadable; its stray bytes are written as the Latin-1 characters they
// most likely are.
template <typename Writer>
void write_string(Writer& writer, std::string_view text, bool as_key) {
    std::string repaired;
    if (!is_valid_utf8(text)) {
        repaired = to_valid_utf8(text);
        text = repaired;
    }
    const auto length = static_cast<rapidjson::SizeType>(text.size());
    if (!(as_key ? writer.Key(text.data(), length) : writer.String(text.data(), length))) {
        throw Error("The text \"" + std::string(text) + "\" could not be written as JSON.");
    }
}

// Walks the tree so doubles get our number text; everything else is RapidJSON's.
template <typename Writer>
void write_value(Writer& writer, const JsonValue& value) {
    switch (value.GetType()) {
        case rapidjson::kNullType:
            writer.Null();
            break;
        case rapidjson::kFalseType:
        case rapidjson::kTrueType:
            writer.Bool(value.GetBool());
            break;
        case rapidjson::kStringType:
            write_string(writer, {value.GetString(), value.GetStringLength()}, false);
            break;
        case rapidjson::kNumberType:
            if (value.IsDouble()) {
                const std::string token = number_token(value.GetDouble());
                writer.RawValue(token.data(), token.size(), rapidjson::kNumberType);
            } else if (value.IsInt64()) {
                writer.Int64(value.GetInt64());
            } else {
                writer.Uint64(value.GetUint64());
            }
            break;
        case rapidjson::kArrayType:
            writer.StartArray();
            for (const auto& element : value.GetArray()) {
                write_value(writer, element);
            }
            writer.EndArray();
            break;
        case rapidjson::kObjectType:
            writer.StartObject();
            for (const auto& member : value.GetObject()) {
                write_string(writer, {member.name.GetString(), member.name.GetStringLength()}, true);
                write_value(writer, member.value);
            }
            writer.EndObject();
            break;
    }
}

// The parser, the writer and every reader of a document recurse once per level, so a
// file of a few hundred kilobytes of brackets would exhaust the stack. No file of ours
// comes near this depth.
constexpr std::size_t max_nesting = 1000;

// Offset of the bracket that opens one level too many, outside strings.
std::optional<std::size_t> too_deep_at(std::string_view text) {
    std::size_t depth = 0;
    bool in_string = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (in_string) {
            if (c == '\\') {
                ++i;
            } else if (c == '"') {
                in_string = false;
            }
        } else if (c == '"') {
            in_string = true;
        } else if (c == '[' || c == '{') {
            if (++depth > max_nesting) {
                return i;
            }
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return std::nullopt;
}

// Collects the text of every number token in document order.
struct NumberTokens : rapidjson::BaseReaderHandler<rapidjson::UTF8<>, NumberTokens> {
    std::vector<std::string> tokens;
    bool RawNumber(const char* text, rapidjson::SizeType length, bool /*copy*/) {
        tokens.emplace_back(text, length);
        return true;
    }
};

// The correctly rounded double of a decimal token (NaN and Infinity tokens are left alone).
std::optional<double> exact_decimal(const std::string& token) {
    std::string_view text(token);
    const bool negative = !text.empty() && text.front() == '-';
    if (negative) {
        text.remove_prefix(1);
    }
    if (text.empty() || text.front() == 'N' || text.front() == 'I') {
        return std::nullopt;
    }
    double value = 0.0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (end != text.data() + text.size() || (error != std::errc{} && error != std::errc::result_out_of_range)) {
        return std::nullopt;
    }
    if (error == std::errc::result_out_of_range) {
        value = 0.0;  // only underflow reaches here: the first parse already refused overflow
    }
    return negative ? -value : value;
}

// Visits the values in the order the tokens were read and gives every double its exact value.
void exact_numbers(JsonValue& value, const std::vector<std::string>& tokens, std::size_t& next) {
    if (value.IsNumber()) {
        if (next < tokens.size()) {
            if (const auto exact = value.IsDouble() ? exact_decimal(tokens[next]) : std::nullopt) {
                value.SetDouble(*exact);
            }
        }
        ++next;
    } else if (value.IsArray()) {
        for (auto& element : value.GetArray()) {
            exact_numbers(element, tokens, next);
        }
    } else if (value.IsObject()) {
        for (auto& member : value.GetObject()) {
            exact_numbers(member.value, tokens, next);
        }
    }
}

void make_numbers_exact(JsonDocument& document, std::string_view text) {
    NumberTokens handler;
    rapidjson::Reader reader;
    rapidjson::MemoryStream stream(text.data(), text.size());
    reader.Parse<rapidjson::kParseNumbersAsStringsFlag | rapidjson::kParseNanAndInfFlag>(stream, handler);
    std::size_t next = 0;
    exact_numbers(document, handler.tokens, next);
}

}  // namespace

JsonDocument parse_json(std::string_view text, std::string_view source) {
    if (const auto at = too_deep_at(text)) {
        const auto [line, column] = line_and_column(text, *at);
        throw ParseError("Could not read " + std::string(source) + ": arrays and objects nest deeper than " +
                         std::to_string(max_nesting) + " levels (line " + std::to_string(line) + ", column " +
                         std::to_string(column) + ")");
    }
    JsonDocument document;
    document.Parse<kParseFlags>(text.data(), text.size());
    if (document.HasParseError()) {
        const auto [line, column] = line_and_column(text, document.GetErrorOffset());
        throw ParseError("Could not read " + std::string(source) + ": " +
                         rapidjson::GetParseError_En(document.GetParseError()) + " (line " + std::to_string(line) +
                         ", column " + std::to_string(column) + ")");
    }
    make_numbers_exact(document, text);
    return document;
}

JsonDocument read_json_file(const std::filesystem::path& path) {
    return parse_json(read_text_file(path), path.string());
}

std::string to_json_text(const JsonValue& value, int indent) {
    AsciiBuffer buffer;
    if (indent > 0) {
        rapidjson::PrettyWriter<AsciiBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>> writer(buffer);
        writer.SetIndent(' ', static_cast<unsigned>(indent));
        write_value(writer, value);
    } else {
        rapidjson::Writer<AsciiBuffer, rapidjson::UTF8<>, rapidjson::ASCII<>> writer(buffer);
        write_value(writer, value);
    }
    return {buffer.GetString(), buffer.GetSize()};
}

void write_json_file(const std::filesystem::path& path, const JsonValue& value, int indent,
                     bool trailing_newline) {
    std::string text = to_json_text(value, indent);
    if (trailing_newline) {
        text += '\n';
    }
    write_file_atomically(path, text);
}

JsonValue json_string(std::string_view text, JsonAllocator& allocator) {
    return JsonValue(text.data(), static_cast<rapidjson::SizeType>(text.size()), allocator);
}

void add_member(JsonValue& object, std::string_view key, JsonValue value, JsonAllocator& allocator) {
    object.AddMember(json_string(key, allocator), value, allocator);
}

}  // namespace elutra::io
