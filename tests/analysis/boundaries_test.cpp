#include "analysis/boundaries.hpp"

#include <cmath>
#include <gtest/gtest.h>

#include "io/error.hpp"
#include "synthetic.hpp"

namespace elutra::analysis {
namespace {

TEST(CalculateBoundaries, SymmetricAboutTheApexOfASampledGaussian) {
    const auto c = testing::make_chromatogram(401, 0.0, 0.01, {{10.0, 2.0, 0.1}});
    const auto [L, R] = derivative_boundaries(c.x, c.y, 200, {});
    // The forward difference sits half a sample late, so the two sides may differ by one sample.
    EXPECT_LE(std::abs(static_cast<int>(200 - L) - static_cast<int>(R - 200)), 1);
    EXPECT_GT(R - 200, 25U);  // beyond 2.5 deviations, where the slope is still large
    EXPECT_LT(R - 200, 60U);
}

TEST(CalculateBoundaries, ReturnsTheWindowEndsWhenTheSlopeNeverFalls) {
    // A straight ramp: the smoothed slope is the same everywhere, so no sample falls below 2 % of it.
    std::vector<double> x(101), y(101);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = static_cast<double>(i);
        y[i] = 100.0 - std::abs(static_cast<double>(i) - 50.0);
    }
    const auto [L, R] = derivative_boundaries(x, y, 50, {});
    // Every sample stays above half height, so the search window covers the whole ramp.
    EXPECT_EQ(L, 0U);
    EXPECT_EQ(R, 100U);
}

TEST(CalculateBoundaries, NeedsTwoSamples) {
    EXPECT_THROW(derivative_boundaries(std::vector{1.0}, std::vector{1.0}, 0, {}), ValueError);
    const auto [L, R] = derivative_boundaries(std::vector{0.0, 1.0}, std::vector{1.0, 2.0}, 1, {});
    EXPECT_LT(L, R);
}

TEST(FindPeakBoundaries, ThresholdCrossingsAndTheEndsWhenNoneIsFound) {
    const std::vector<double> x{0, 1, 2, 3, 4, 5, 6};
    // |dy| = 0, 2, 10, 10, 4, 8 → normalised 0, 0.2, 1, 1, 0.4, 0.8
    const std::vector<double> y{0, 0, 2, 12, 2, 6, 14};
    EXPECT_EQ(find_peak_boundaries(x, y, 3.0, 0.5), (PositionPair{1, 4}));
    EXPECT_EQ(find_peak_boundaries(x, y, 3.0, 0.1), (PositionPair{0, 6}));
    EXPECT_EQ(find_peak_boundaries(x, y, 2.9, 0.1).first, 0U);  // apex = sample 3
}

TEST(ExtensionLimits, FactorTimesFourDeviationsAndTheNarrowFallback) {
    struct Case {
        double wid, factor, lo, hi;
    };
    for (const auto& c : std::vector<Case>{{0.1, 2.0, 9.2, 10.8}, {0.1, 1.5, 9.4, 10.6},
                                           {0.1, 1.0, 9.6, 10.4}, {0.0, 2.0, 9.99, 10.01},
                                           {NAN, 2.0, 10.0 - 1e-06, 10.0 + 1e-06}}) {
        const auto [lo, hi] =
            numeric::calculate_gaus_extension_limits(10.0, c.wid, c.factor, extension_tail_sigma, degenerate_range);
        EXPECT_NEAR(lo, c.lo, 1e-12) << c.wid << ' ' << c.factor;
        EXPECT_NEAR(hi, c.hi, 1e-12) << c.wid << ' ' << c.factor;
    }
}

TEST(ExtrapolateGaussian, GridExcludesTheEndAndHoldsTheModel) {
    const Curve curve = numeric::extrapolate_gaussian(2.0, 1.0, 0.5, std::nullopt, 1.0, 1.0035, 0.001);
    ASSERT_EQ(curve.x.size(), 4U);
    EXPECT_DOUBLE_EQ(curve.x[3], 1.003);
    EXPECT_DOUBLE_EQ(curve.y[0], 2.0);
    EXPECT_NEAR(curve.y[3], 2.0 * std::exp(-0.003 * 0.003 / 0.5), 1e-15);
    EXPECT_TRUE(numeric::extrapolate_gaussian(1, 0, 1, std::nullopt, 1.0, 1.0, 0.001).x.empty());
}

TEST(EstimateInitialGaussianParams, HalfHeightWidthOrASixthOfTheSpan) {
    const std::vector<double> x{0.0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6};
    const double fwhm_factor = 2.0 * std::sqrt(2.0 * std::log(2.0));
    struct Case {
        std::vector<double> y;
        std::size_t peak;
        double stddev;
    };
    for (const auto& c : std::vector<Case>{
             {{0, 1, 2, 10, 2, 1, 0}, 3, 0.6 / 6.0},            // only the peak reaches half height
             {{0, 1, 2, 10, 6, 1, 0}, 3, 0.1 / fwhm_factor},    // two samples one step apart
             {{0, 6, 2, 10, 2, 1, 8}, 3, 0.5 / fwhm_factor}}) { // another peak widens the width
        const numeric::GaussianEstimate guess =
            numeric::estimate_initial_gaussian_params(x, c.y, {0, x.size() - 1}, c.peak);
        EXPECT_EQ(guess.height, 10.0);
        EXPECT_DOUBLE_EQ(guess.centre, 0.3);
        EXPECT_NEAR(guess.width, c.stddev, 1e-12);
    }
    EXPECT_THROW(numeric::estimate_initial_gaussian_params(x, x, {0, x.size() - 1}, 7), ValueError);
}

}  // namespace
}  // namespace elutra::analysis
