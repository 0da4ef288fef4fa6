/*
 * Checks how _fmt writes name-value pairs as one JSON object after the "[Elutra DBG]" prefix, and
 * how Diagnostics writes such lines to the stream it is given. Debug lines appear only when the
 * debug flag is set. Error lines are always written, with "level": "ERROR" placed first.
 */
#include "analysis/diagnostics.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <sstream>

namespace elutra::analysis {
namespace {

// Booleans and single integers print as floating-point numbers (true as 1.0, 7 as 7.0). Vectors of
// integers print as integer arrays, pairs as two-element arrays, and quotes inside strings are
// escaped.
TEST(Diagnostics, FormatsNamedValuesAsOneJsonLine) {
    const std::vector<std::size_t> overlaps{12, 15};
    EXPECT_EQ(_fmt({{"neighborhood", true},
                    {"poi", std::pair{10.25, 10.5}},
                    {"overlaps", overlaps},
                    {"p", std::size_t{7}},
                    {"exc", "bad \"x\""}}),
              "[Elutra DBG] {\"neighborhood\": 1.0, \"poi\": [10.25, 10.5], \"overlaps\": [12, 15], "
              "\"p\": 7.0, \"exc\": \"bad \\\"x\\\"\"}");
}

TEST(Diagnostics, WritesNonFiniteNumbersAsBareTokensAndEscapesNonAscii) {
    EXPECT_EQ(_fmt({{"a", std::nan("")}, {"b", INFINITY}, {"c", -INFINITY}, {"d", 1e-05},
                    {"e", "µ"}}),
              "[Elutra DBG] {\"a\": NaN, \"b\": Infinity, \"c\": -Infinity, \"d\": 1e-05, "
              "\"e\": \"\\u00B5\"}");
}

// Invalid UTF-8 anywhere replaces the whole line with a fixed message, rather than dropping the
// one field.
TEST(Diagnostics, TextThatIsNotUtf8FallsBackToTheFixedLine) {
    EXPECT_EQ(_fmt({{"exc", std::string("\xff\xfe")}}), "[Elutra DBG] <logging failed>");
}

// Each mode writes one _dbg call and two identical _err calls; the plain integer 3 prints as 3.0.
TEST(Diagnostics, DebugLinesOnlyInDebugModeErrorLinesAlwaysWithLevelFirst) {
    for (const bool debug : {false, true}) {
        std::ostringstream out;
        const Diagnostics diagnostics(debug, &out);
        diagnostics._dbg({{"refit_success", true}, {"p", 3}});
        diagnostics._err({{"skip_peak_fit_fail", true}, {"p", 3}});
        diagnostics._err({{"skip_peak_fit_fail", true}, {"p", 3}});
        const std::string error_line =
            "[Elutra DBG] {\"level\": \"ERROR\", \"skip_peak_fit_fail\": 1.0, \"p\": 3.0}\n";
        const std::string debug_line = "[Elutra DBG] {\"refit_success\": 1.0, \"p\": 3.0}\n";
        EXPECT_EQ(out.str(), (debug ? debug_line : "") + error_line + error_line) << debug;
    }
}

}  // namespace
}  // namespace elutra::analysis
