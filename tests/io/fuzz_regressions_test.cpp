// Inputs found by fuzzing the readers (fuzz/), kept so the fixes stay.
#include <gtest/gtest.h>

#include <string>

#include "io/error.hpp"
#include "io/json.hpp"

namespace elutra::io {
namespace {

std::string nested_arrays(std::size_t depth) { return std::string(depth, '[') + std::string(depth, ']'); }

// Deep nesting used to overflow the stack inside the parser (a crash, not an error).
TEST(JsonFuzzRegressions, DeepNestingIsAnErrorNotACrash) {
    for (const std::string& text : {std::string(200000, '['), nested_arrays(100000), "{\"a\":" + nested_arrays(5000) + "}"}) {
        try {
            (void)parse_json(text, "deep.json");
            FAIL() << "expected a ParseError for " << text.size() << " bytes";
        } catch (const ParseError& error) {
            EXPECT_NE(std::string(error.what()).find("Could not read deep.json: arrays and objects nest deeper than 1000 levels (line 1, column "),
                      std::string::npos)
                << error.what();
        }
    }
}

TEST(JsonFuzzRegressions, NestingUpToTheLimitAndBracketsInStringsStillRead) {
    const auto document = parse_json(nested_arrays(1000));
    EXPECT_EQ(to_json_text(document, 0), nested_arrays(1000));
    const std::string brackets(5000, '[');
    const auto quoted = parse_json("{\"text\": \"" + brackets + "\\\"\"}");
    EXPECT_EQ(quoted["text"].GetString(), brackets + "\"");
}

}  // namespace
}  // namespace elutra::io
