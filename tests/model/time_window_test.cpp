/*
 * TimeWindow bounds print as they were written, integral ones without a decimal and reals with
 * one, while equality compares only the values.
 */
#include "model/time_window.hpp"

#include <gtest/gtest.h>

namespace elutra::model {
namespace {

TEST(TimeWindow, PrintsEachBoundAsWrittenAndComparesValues) {
    const TimeWindow preset{io::Number::integral(10), io::Number::integral(30)};
    EXPECT_EQ(window_text(preset), "[10, 30]");
    EXPECT_EQ(window_text(TimeWindow{20.0, 55.5}), "[20.0, 55.5]");
    EXPECT_EQ(preset, (TimeWindow{10.0, 30.0}));  // 10 and 10.0 are the same bound
    EXPECT_FALSE(preset == (TimeWindow{10.0, 30.5}));
}

}  // namespace
}  // namespace elutra::model
