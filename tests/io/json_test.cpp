#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <utility>

#include "io/error.hpp"
#include "io/json.hpp"
#include "io/text.hpp"
#include "io/text_file.hpp"

namespace elutra::io {
namespace {

// Mixes the non-standard tokens the reader accepts (NaN, Infinity, -Infinity) with number
// spellings the writer must keep: 2.0 stays 2.0 rather than 2, and 1e-05 and 1e+16 keep their
// exponent forms. The keys are out of alphabetical order, so the round trip also shows that member
// order is kept.
constexpr const char* kSource = R"({"z": NaN, "a": [Infinity, -Infinity, 1, 2.0, 1e-05, 1e+16], "name": "caf\u00e9 \u00b5", "empty": [], "nested": {"k": true, "n": null}})";

TEST(Json, RoundTripKeepsTokensOrderAndEscapes) {
    const JsonDocument document = parse_json(kSource);
    ASSERT_TRUE(std::isnan(document["z"].GetDouble()));
    EXPECT_EQ(document["name"].GetString(), std::string("caf\xC3\xA9 \xC2\xB5"));

    EXPECT_EQ(to_json_text(document, 2),
              "{\n"
              "  \"z\": NaN,\n"
              "  \"a\": [\n"
              "    Infinity,\n"
              "    -Infinity,\n"
              "    1,\n"
              "    2.0,\n"
              "    1e-05,\n"
              "    1e+16\n"
              "  ],\n"
              "  \"name\": \"caf\\u00E9 \\u00B5\",\n"
              "  \"empty\": [],\n"
              "  \"nested\": {\n"
              "    \"k\": true,\n"
              "    \"n\": null\n"
              "  }\n"
              "}");
    // Indent 0 gives the compact form, with no newlines and no space after colons or commas.
    EXPECT_EQ(to_json_text(document, 0),
              R"({"z":NaN,"a":[Infinity,-Infinity,1,2.0,1e-05,1e+16],"name":"caf\u00E9 \u00B5","empty":[],"nested":{"k":true,"n":null}})");
}

TEST(Json, IndentWidthIsTheCallersChoice) {
    const JsonDocument document = parse_json(R"({"a": {"b": [1]}})");
    // Depth d gets d times the width in spaces. For example, the 1 at depth 3 gets 9 spaces with
    // width 3 and 12 spaces with width 4.
    EXPECT_EQ(to_json_text(document, 3), "{\n   \"a\": {\n      \"b\": [\n         1\n      ]\n   }\n}");
    EXPECT_EQ(to_json_text(document, 4),
              "{\n    \"a\": {\n        \"b\": [\n            1\n        ]\n    }\n}");
}

TEST(Json, WrittenTextParsesBackToTheSameValues) {
    const JsonDocument first = parse_json(kSource);
    // Writing, reading and writing again must give identical text, so every token the writer emits
    // must be one the reader takes back unchanged.
    const JsonDocument second = parse_json(to_json_text(first, 4));
    EXPECT_EQ(to_json_text(second, 4), to_json_text(first, 4));
    // Characters outside the basic plane survive as surrogate pairs.
    const JsonDocument emoji = parse_json("[\"\xF0\x9F\x98\x80\"]");
    // A character above the basic plane is written as a high and a low surrogate escape, and
    // reading that text back rebuilds the same four bytes.
    EXPECT_EQ(to_json_text(emoji, 0), "[\"\\uD83D\\uDE00\"]");
    EXPECT_EQ(parse_json(to_json_text(emoji, 0))[0].GetString(), std::string("\xF0\x9F\x98\x80"));
}

// A file name from an older system carries Latin-1 bytes; written as they are, they would cut the
// file off in the middle of a string.
TEST(Json, TextThatIsNotUtf8IsWrittenAsLatin1Characters) {
    JsonDocument document(rapidjson::kObjectType);
    add_member(document, "Probe_\xE9", json_string("a\xFF\xC3\xA9", document.GetAllocator()), document.GetAllocator());
    const std::string text = to_json_text(document, 0);
    EXPECT_EQ(text, R"({"Probe_\u00E9":"a\u00FF\u00E9"})");
    // Reading the written text back gives valid UTF-8, so the key must now be looked up in its
    // UTF-8 form, not the original single byte.
    EXPECT_EQ(parse_json(text)["Probe_\xC3\xA9"].GetString(), std::string("a\xC3\xBF\xC3\xA9"));
}

// Each case checks three things: is_valid_utf8 gives the expected verdict, to_valid_utf8 always
// returns text that passes that check, and already valid text comes back unchanged.
TEST(Text, Utf8IsCheckedSequenceBySequence) {
    const std::pair<std::string, bool> cases[] = {
        {"plain", true},          {"caf\xC3\xA9 \xE2\x82\xAC \xF0\x9F\x98\x80", true},
        {"\xC0\x80", false},      // overlong NUL
        {"\xED\xA0\x80", false},  // a surrogate
        {"\xF4\x90\x80\x80", false},  // past U+10FFFF
        {"\xE2\x82", false},      // cut short
        {"\xE9t\xE9", false},     // Latin-1
    };
    for (const auto& [text, valid] : cases) {
        EXPECT_EQ(is_valid_utf8(text), valid) << text;
        EXPECT_TRUE(is_valid_utf8(to_valid_utf8(text))) << text;
        if (valid) {
            EXPECT_EQ(to_valid_utf8(text), text);
        }
    }
    // Invalid bytes are converted one by one, while the valid sequence later in the same string is
    // left as it is.
    EXPECT_EQ(to_valid_utf8("\xE9t\xE9 \xC3\xA9"), "\xC3\xA9t\xC3\xA9 \xC3\xA9");
}

TEST(Json, NumbersReadBackExactly) {
    // These tokens sit at the edges of double parsing: the smallest normal and subnormal values,
    // the largest finite value, more digits than a double holds, a 30-digit integer, two values
    // far below the subnormal range that strtod takes to zero, and negative zero. The expected
    // value is whatever std::strtod gives, so the reader must agree with it exactly.
    const std::string tokens[] = {
        "0.1", "-2.5e-3", "0e308", "0.0e-30", "2.2250738585072014e-308", "4.9e-324",
        "1.7976931348623157e308", "3.141592653589793238462643383279502884", "123456789012345678901234567890",
        "0." + std::string(340, '0') + "1", "0." + std::string(350, '0') + "1", "-0.0",
    };
    std::string text = "[";
    for (const auto& token : tokens) {
        text += token + ",";
    }
    // 9007199254740993 is 2^53 + 1, which no double can hold, so it must be read as a 64-bit
    // integer. NaN closes the array, so the text has no trailing comma.
    text += "9007199254740993, NaN]";
    const JsonDocument document = parse_json(text);
    const auto& values = document.GetArray();
    for (std::size_t i = 0; i < std::size(tokens); ++i) {
        const double expected = std::strtod(tokens[i].c_str(), nullptr);
        EXPECT_EQ(values[static_cast<rapidjson::SizeType>(i)].GetDouble(), expected) << tokens[i];
        // EXPECT_EQ treats 0.0 and -0.0 as equal, so the sign bit is compared separately to catch
        // -0.0 being read as 0.0.
        EXPECT_EQ(std::signbit(values[static_cast<rapidjson::SizeType>(i)].GetDouble()), std::signbit(expected));
    }
    EXPECT_EQ(values[static_cast<rapidjson::SizeType>(std::size(tokens))].GetInt64(), 9007199254740993);
    EXPECT_TRUE(std::isnan(values[static_cast<rapidjson::SizeType>(std::size(tokens)) + 1].GetDouble()));
}

TEST(Json, FaultsNameTheSourceAndPosition) {
    try {
        parse_json("{\n  \"a\": 1,\n  \"b\" 2\n}", "meta.json");
        FAIL() << "expected a parse error";
    } catch (const ParseError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find("meta.json"), std::string::npos) << message;
        EXPECT_NE(message.find("line 3, column 7"), std::string::npos) << message;
    }
    // Text after a complete value is an error; it is not ignored.
    EXPECT_THROW(parse_json("{} trailing"), ParseError);
    EXPECT_THROW(read_json_file("/nonexistent/elutra/file.json"), FileNotFound);
}

TEST(Json, FilesAreWrittenWhole) {
    const auto folder = std::filesystem::temp_directory_path() / "elutra_json_test";
    std::filesystem::create_directories(folder);
    const auto path = folder / "out.json";
    JsonDocument document(rapidjson::kObjectType);
    add_member(document, "k", json_string("v", document.GetAllocator()), document.GetAllocator());
    // With these arguments the file holds the indent-2 text followed by a single newline.
    write_json_file(path, document, 2, true);
    EXPECT_EQ(read_text_file(path), "{\n  \"k\": \"v\"\n}\n");
    // Only the target remains: no temporary file is left behind.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), std::filesystem::directory_iterator()), 1);
    std::filesystem::remove_all(folder);
}

}  // namespace
}  // namespace elutra::io
