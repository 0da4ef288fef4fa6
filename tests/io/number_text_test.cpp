#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "io/number.hpp"
#include "io/number_text.hpp"

namespace elutra::io {
namespace {

struct DoubleCase {
    double value;
    const char* text;
};

TEST(NumberText, DoublesFollowPositionalAndScientificRules) {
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
    EXPECT_EQ(format_float(0.1f), "0.1");
    EXPECT_EQ(format_float(744.0f), "744.0");
    EXPECT_EQ(format_float(1e-5f), "1e-05");
    EXPECT_EQ(format_float(3.4028235e38f), "3.4028235e+38");
}

TEST(NumberText, TextReadsBackToTheSameDouble) {
    for (const double value : {1.0 / 3.0, 2.0 / 3.0 * 1e-7, 6.02214076e23, 1234.5678e10, -7.1e-4}) {
        EXPECT_EQ(std::stod(format_double(value)), value);
    }
}

TEST(NumberText, NumbersRememberHowTheyWereWritten) {
    EXPECT_EQ(format_number(Number::integral(30)), "30");
    EXPECT_EQ(format_number(Number::integral(-5)), "-5");
    EXPECT_EQ(format_number(Number(30.0)), "30.0");
    EXPECT_EQ(format_number(Number(20.5)), "20.5");
}

}  // namespace
}  // namespace elutra::io
