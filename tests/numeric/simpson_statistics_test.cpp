/*
 * Checks the Simpson integrator and the NaN-skipping statistics against reference tables and
 * hand-worked cases. The tables are loaded by file name and indexed by string keys such as "n5_y"
 * or "median", each giving a vector of values. The other tests build grids in place and compare
 * with exact antiderivatives or small traced numbers. Empty, undefined and out-of-range inputs are
 * checked for their NaN results, zero areas and ValueError throws.
 */
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "io/error.hpp"
#include "numeric/simpson.hpp"
#include "numeric/statistics.hpp"
#include "reference_table.hpp"

namespace elutra::numeric {
namespace {

// Stands for a missing sample in the statistics tests.
const double nan = std::numeric_limits<double>::quiet_NaN();

TEST(Simpson, MatchesTheCartwrightFormulaForEveryCount) {
    const testing::ReferenceTable table("simpson.txt");
    // Odd and even counts, so both even and odd numbers of intervals are integrated.
    for (const int n : {2, 3, 4, 5, 8, 11}) {
        const std::string key = "n" + std::to_string(n);
        const double expected = table[key + "_area"][0];
        // The tolerance is relative, so it scales with the size of the tabled area.
        EXPECT_NEAR(simpson(table[key + "_y"], table[key + "_x"]), expected, 1e-12 * std::abs(expected)) << key;
    }
}

TEST(Simpson, IsExactForQuadraticsOnUnevenGrids) {
    // Both the paired rule and the end correction integrate quadratics exactly on any grid.
    for (const std::size_t n : {4U, 5U, 6U, 9U}) {
        std::vector<double> x;
        std::vector<double> y;
        double t = 0.0;
        // The loop increments i before the step is added, so the steps run 0.15, 0.2, 0.1, and so
        // on, giving x = 0, 0.15, 0.35, 0.45.
        for (std::size_t i = 0; i < n; ++i, t += 0.1 + 0.05 * static_cast<double>(i % 3)) {
            x.push_back(t);
            y.push_back(3.0 * t * t - 2.0 * t + 1.0);
        }
        // The antiderivative of 3t² − 2t + 1.
        const auto antiderivative = [](double s) { return s * s * s - s * s + s; };
        EXPECT_NEAR(simpson(y, x), antiderivative(x.back()) - antiderivative(x.front()), 1e-12) << n << " samples";
    }
}

TEST(Simpson, RepeatedTimesAddNothingInsteadOfMakingTheAreaUndefined) {
    // A trapezoid over [0, 1], then Simpson over [1, 3], exact for these straight lines; the
    // zero-width interval at t = 1 adds nothing, whether or not the value jumps there.
    const std::vector<double> x{0.0, 1.0, 1.0, 2.0, 3.0};
    // Over [1, 3] with h = 1, Simpson gives (1 + 4·2 + 3)/3 = 4. The second line gives (5 + 4·6 +
    // 7)/3 = 12.
    EXPECT_NEAR(simpson(std::vector<double>{0.0, 1.0, 1.0, 2.0, 3.0}, x), 0.5 + 4.0, 1e-12);
    EXPECT_NEAR(simpson(std::vector<double>{0.0, 1.0, 5.0, 6.0, 7.0}, x), 0.5 + 12.0, 1e-12);
    // Every x is equal, so every interval has zero width.
    EXPECT_EQ(simpson(std::vector<double>{2.0, 2.0, 2.0}, std::vector<double>{1.0, 1.0, 1.0}), 0.0);
}

TEST(Simpson, ShortInputs) {
    // Fewer than two samples enclose no interval, so the area is 0.
    EXPECT_EQ(simpson(std::vector<double>{}, std::vector<double>{}), 0.0);
    EXPECT_EQ(simpson(std::vector<double>{3.0}, std::vector<double>{1.0}), 0.0);
    // A single trapezoid: 0.8 × (1 + 3)/2 = 1.6.
    EXPECT_NEAR(simpson(std::vector<double>{1.0, 3.0}, std::vector<double>{10.1, 10.9}), 1.6, 1e-12);
    // Sample and time vectors of different lengths are rejected.
    EXPECT_THROW(simpson(std::vector<double>{1.0, 3.0}, std::vector<double>{1.0}), ValueError);
}

TEST(Statistics, PercentilesAndMedianIgnoreNaNLikeNumpy) {
    const testing::ReferenceTable table("statistics.txt");
    const std::vector<double>& values = table["values"];
    for (const double q : {0.0, 1.0, 25.0, 50.0, 73.5, 99.0, 100.0}) {
        // Keys use the integer form, for example "percentile_25". The value 73.5 is spelled out
        // because the cast would turn it into 73.
        std::string key = "percentile_" + (q == 73.5 ? std::string("73.5") : std::to_string(static_cast<int>(q)));
        EXPECT_DOUBLE_EQ(nan_percentile(values, q), table[key][0]) << key;
    }
    EXPECT_DOUBLE_EQ(nan_median(values), table["median"][0]);
    EXPECT_DOUBLE_EQ(mean(table["plain"]), table["mean"][0]);
    EXPECT_DOUBLE_EQ(standard_deviation(table["plain"], 0), table["std0"][0]);
    EXPECT_DOUBLE_EQ(standard_deviation(table["plain"], 1), table["std1"][0]);
}

TEST(Statistics, EmptyAndUndefinedInputs) {
    EXPECT_TRUE(std::isnan(nan_median(std::vector<double>{nan, nan})));
    EXPECT_TRUE(std::isnan(nan_percentile(std::vector<double>{}, 50.0)));
    EXPECT_TRUE(std::isnan(mean(std::vector<double>{})));
    EXPECT_TRUE(std::isnan(standard_deviation(std::vector<double>{1.0}, 1)));
    // With ddof 0 a single value has zero spread. With ddof 1 the divisor is zero, giving the NaN
    // above.
    EXPECT_EQ(standard_deviation(std::vector<double>{1.0}, 0), 0.0);
    EXPECT_THROW(nan_percentile(std::vector<double>{1.0}, 101.0), ValueError);
    // The NaN is dropped, leaving 1, 2, 3, 4. The median of an even count is the mean of 2 and 3.
    EXPECT_DOUBLE_EQ(nan_median(std::vector<double>{4.0, nan, 1.0, 2.0, 3.0}), 2.5);
}

TEST(Statistics, NoiseBandIgnoresThePeaksThatStickOutOfIt) {
    // A band of amplitude 0.5 around 2.0, a fifth of the samples lifted by a peak, and a NaN.
    std::vector<double> values;
    for (int i = 0; i < 1000; ++i) {
        // Every fifth sample, 200 in all, is lifted by 40.
        values.push_back(2.0 + 0.5 * std::sin(i * 1.7) + (i % 5 == 0 ? 40.0 : 0.0));
    }
    values.push_back(std::numeric_limits<double>::quiet_NaN());
    const NoiseBand band = noise_band(values);
    EXPECT_NEAR(band.centre, 2.0, 0.05);
    // The scaled median absolute deviation of a sine of amplitude 0.5 is 1.4826 × 0.354 = 0.52.
    EXPECT_NEAR(band.deviation, 0.5, 0.1);
    // Empty input gives a deviation of 0, not NaN.
    EXPECT_EQ(noise_band(std::vector<double>{}).deviation, 0.0);
}

TEST(Statistics, MedianStepSkipsUndefinedSteps) {
    // The steps are 0.1, 0.1, NaN, NaN, 0.2, 0.2, 0.2. The two NaN steps are skipped, and the
    // median of the rest is 0.2.
    EXPECT_DOUBLE_EQ(median_step(std::vector<double>{0.0, 0.1, 0.2, nan, 0.4, 0.6, 0.8, 1.0}), 0.2);
    // The steps are 0.5 and 0.25, and their median is 0.375.
    EXPECT_DOUBLE_EQ(median_step(std::vector<double>{1.0, 1.5, 1.75}), 0.375);
    EXPECT_TRUE(std::isnan(median_step(std::vector<double>{1.0})));
}

}  // namespace
}  // namespace elutra::numeric
