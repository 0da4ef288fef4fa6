#include "numeric/savgol.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <gtest/gtest.h>

#include "io/error.hpp"
#include "reference_table.hpp"

namespace elutra::numeric {
namespace {

struct SavgolCase {
    std::size_t window;
    std::size_t order;
};

class SavgolReference : public ::testing::TestWithParam<SavgolCase> {};

TEST_P(SavgolReference, MatchesScipyInterpMode) {
    const testing::ReferenceTable table("savgol.txt");
    const auto [window, order] = GetParam();
    const std::vector<double> out = savgol_filter(table["input"], window, order);
    const std::vector<double>& expected = table["w" + std::to_string(window) + "_p" + std::to_string(order)];
    ASSERT_EQ(out.size(), expected.size());
    // The reference fits its edge polynomials on unscaled positions (powers up to 38^6 for the widest
    // case), which costs it a few digits; 1e-9 on values of order 1 still catches any wrong sample.
    for (std::size_t i = 0; i < out.size(); ++i) EXPECT_NEAR(out[i], expected[i], 1e-9) << "sample " << i;
}

// Odd and even windows, order 0, the identity window, and windows as long as the data.
INSTANTIATE_TEST_SUITE_P(Windows, SavgolReference,
                         ::testing::Values(SavgolCase{9, 3}, SavgolCase{5, 2}, SavgolCase{6, 3},
                                           SavgolCase{4, 2}, SavgolCase{7, 0}, SavgolCase{11, 4},
                                           SavgolCase{1, 0}, SavgolCase{2, 1}, SavgolCase{40, 5},
                                           SavgolCase{39, 6}));

TEST(Savgol, PolynomialOfTheFilterOrderPassesUnchanged) {
    std::vector<double> y;
    for (int i = 0; i < 30; ++i) y.push_back(0.5 * i * i * i - 2.0 * i + 7.0);
    const std::vector<double> out = savgol_filter(y, 9, 3);
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_NEAR(out[i], y[i], 1e-7 * std::abs(y[i]) + 1e-9);
}

// Windows that share a length but not an order get their own weights, whatever was smoothed
// before: order 4 passes a quartic unchanged, order 2 does not.
TEST(Savgol, EachOrderOfAWindowKeepsItsOwnWeights) {
    std::vector<double> y;
    for (int i = 0; i < 40; ++i) y.push_back(0.01 * i * i * i * i - 0.3 * i * i + 2.0);
    const auto largest_change = [&](std::size_t order) {
        const std::vector<double> out = savgol_filter(y, 9, order);
        double change = 0.0;
        for (std::size_t i = 0; i < y.size(); ++i) change = std::max(change, std::abs(out[i] - y[i]));
        return change;
    };
    for (const std::size_t order : {4U, 2U, 4U, 2U}) {
        if (order == 4) EXPECT_LT(largest_change(order), 1e-9);
        else EXPECT_GT(largest_change(order), 1.0);
    }
}

TEST(Savgol, RejectsWindowsThatCannotBeFitted) {
    const std::vector<double> y(8, 1.0);
    EXPECT_THROW(savgol_filter(y, 9, 3), ValueError);  // longer than the data
    EXPECT_THROW(savgol_filter(y, 3, 3), ValueError);  // order not below the window
    EXPECT_THROW(savgol_filter(y, 0, 0), ValueError);
    EXPECT_EQ(savgol_filter(y, 8, 3).size(), 8U);      // exactly the data length is fine
}

}  // namespace
}  // namespace elutra::numeric
