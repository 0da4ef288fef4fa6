/*
 * Tests the number text helpers. parse_decimal accepts a token only when the whole text is a
 * number. parse_decimal_comma and uses_decimal_comma handle tables written with decimal commas.
 * format_double, format_float and format_number write the shortest digits that read back to the
 * same value, choosing between positional and scientific form. One test switches the C numeric
 * locale to show that reading does not depend on it.
 */
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <cstdlib>
#include <string>
#include <limits>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "io/csv_reader.hpp"
#include "io/number.hpp"
#include "io/number_text.hpp"

namespace elutra::io {
namespace {

// Pairs a double with the exact text format_double must produce for it.
struct DoubleCase {
    double value;
    const char* text;
};

TEST(NumberText, DecimalsAreReadWholeOrNotAtAll) {
    const double inf = std::numeric_limits<double>::infinity();
    // Leading or trailing spaces, doubled signs, commas, hex and repeated points all give nullopt
    // rather than a partial value. Values beyond double range become signed infinity, and tiny
    // ones become zero instead of failing.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"0.5", 0.5},     {"+3", 3.0},           {"-2.5e3", -2500.0}, {".5", 0.5},
        {"5.", 5.0},      {"1E-3", 0.001},       {"inf", inf},        {"-Infinity", -inf},
        {"1e999", inf},   {"-1e999", -inf},      {"1e-999", 0.0},     {"", std::nullopt},
        {" 1", std::nullopt}, {"1 ", std::nullopt}, {"+-1", std::nullopt}, {"++1", std::nullopt},
        {"1,5", std::nullopt}, {"0x10", std::nullopt}, {"1.2.3", std::nullopt}, {"abc", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_decimal(text), expected) << '"' << text << '"';
    }
    // NaN never compares equal, so it cannot go in the table above. value_or(0.0) turns a failed
    // parse into a number that is not NaN, so a failure still shows up in this check.
    EXPECT_TRUE(std::isnan(parse_decimal("nan").value_or(0.0)));
}

TEST(NumberText, DecimalCommasAreReadWhenATableUsesThemThroughout) {
    // Here the comma is the decimal separator and a point is rejected. A trailing comma reads like
    // "5.", while a bare comma has no digits and fails.
    const std::pair<const char*, std::optional<double>> cases[] = {
        {"0,5", 0.5}, {"-2,5e3", -2500.0}, {"12", 12.0}, {"1,2,3", std::nullopt}, {"0.5", std::nullopt},
        {"1,", 1.0},  {",", std::nullopt},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(parse_decimal_comma(text), expected) << '"' << text << '"';
    }

    // A whole column is judged at once. The result is true only when some cell has a comma, no
    // cell has a point, and every comma cell reads as a number. Surrounding spaces and empty cells
    // do not count against it.
    const std::pair<std::vector<std::string_view>, bool> tables[] = {
        {{"0,5", "12", " 1,25 ", ""}, true},
        {{"0,5", "1.5"}, false},         // a point anywhere: commas are something else
        {{"1", "2", "3"}, false},        // nothing tells: the ordinary reading
        {{"0,5", "n,a"}, false},         // a comma cell that is no number
        {{}, false},
    };
    for (const auto& [cells, expected] : tables) {
        EXPECT_EQ(uses_decimal_comma(cells), expected) << (cells.empty() ? "" : cells.front());
    }
}

// The desktop runs in the user's locale (Qt sets it); numbers in files keep their decimal point there.
TEST(NumberText, PointDecimalsReadTheSameInACommaLocale) {
    // The current locale name is copied into a string because the next setlocale call may
    // overwrite the pointer it returns.
    const std::string previous = std::setlocale(LC_NUMERIC, nullptr);
    if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") == nullptr) {
        GTEST_SKIP() << "no de_DE.UTF-8 locale here; scripts/install-deps creates it";
    }
    EXPECT_EQ(std::strtod("0.5", nullptr), 0.0);  // the locale really reads a decimal comma
    EXPECT_EQ(parse_decimal("0.5"), 0.5);
    EXPECT_EQ(parse_decimal("-2.5e999"), -std::numeric_limits<double>::infinity());  // beyond double range
    // parse_number_cell trims surrounding whitespace, including a tab, before reading, and
    // overflow still gives infinity.
    EXPECT_EQ(parse_number_cell(" 1.5e999\t"), std::numeric_limits<double>::infinity());
    // LC_NUMERIC is process-wide, so it must be restored, or later tests in this process would
    // read with a decimal comma.
    std::setlocale(LC_NUMERIC, previous.c_str());
}

TEST(NumberText, DoublesFollowPositionalAndScientificRules) {
    // Magnitudes from 1e-4 up to just below 1e16 are written positionally, and the rest in
    // scientific form with at least a two-digit exponent. Positional text always keeps a
    // fractional part, as in 12.0. The digits are the shortest that read back to the same double,
    // which is why 0.1f widened to double shows all of its digits.
    const DoubleCase cases[] = {
        {0.0, "0.0"},
        {-0.0, "-0.0"},
        {12.0, "12.0"},
        {0.1, "0.1"},
        {-2.5, "-2.5"},
        {1e-4, "0.0001"},
        {1.5e-4, "0.00015"},
        {9.99e-5, "9.99e-05"},
        {1e-5, "1e-05"},
        {123456789012345.6, "123456789012345.6"},
        {9999999999999998.0, "9999999999999998.0"},
        {1e16, "1e+16"},
        {1.25e21, "1.25e+21"},
        {1e-300, "1e-300"},
        {0.30000000000000004, "0.30000000000000004"},
        {static_cast<double>(0.1f), "0.10000000149011612"},
        {std::numeric_limits<double>::quiet_NaN(), "nan"},
        {std::numeric_limits<double>::infinity(), "inf"},
        {-std::numeric_limits<double>::infinity(), "-inf"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format_double(c.value), c.text) << "value " << c.value;
    }
}

TEST(NumberText, FloatsUseTheirOwnShortestForm) {
    // A float is formatted from its own shortest digits, so 0.1f gives 0.1 rather than the widened
    // 0.10000000149011612. The same positional and scientific thresholds still apply.
    EXPECT_EQ(format_float(0.1f), "0.1");
    EXPECT_EQ(format_float(744.0f), "744.0");
    EXPECT_EQ(format_float(1e-5f), "1e-05");
    EXPECT_EQ(format_float(3.4028235e38f), "3.4028235e+38");
}

TEST(NumberText, TextReadsBackToTheSameDouble) {
    for (const double value : {1.0 / 3.0, 2.0 / 3.0 * 1e-7, 6.02214076e23, 1234.5678e10, -7.1e-4}) {
        // Each written text must read back to the identical double, not just a close one.
        EXPECT_EQ(std::stod(format_double(value)), value);
    }
}

TEST(NumberText, NumbersRememberHowTheyWereWritten) {
    // Number::integral values print with no fractional part, while a Number built from a double
    // keeps .0 even when whole, so 30 and 30.0 stay distinct.
    EXPECT_EQ(format_number(Number::integral(30)), "30");
    EXPECT_EQ(format_number(Number::integral(-5)), "-5");
    EXPECT_EQ(format_number(Number(30.0)), "30.0");
    EXPECT_EQ(format_number(Number(20.5)), "20.5");
}

}  // namespace
}  // namespace elutra::io
