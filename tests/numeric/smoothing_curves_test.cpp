/*
 * Checks the smoother's two window rules, the extension limits around a Gaussian, the grid
 * builders and the plain and skewed Gaussian evaluators. Each test covers ordinary results and
 * rejected input: ValueError for unknown enum values, negative orders, non-finite limits, zero
 * steps and oversized grids. Degenerate input such as a NaN width or a NaN end gives NaN limits or
 * an empty grid.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "io/error.hpp"
#include "numeric/gaussian_curves.hpp"
#include "numeric/savgol.hpp"
#include "numeric/smoothing.hpp"

namespace elutra::numeric {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

// The two engines' window rules part on sequences that the requested window does not suit.
TEST(Smoother, TheWindowRuleDecidesWhatHappensToShortSequences) {
    const std::vector<double> nine{1.0, 5.0, 2.0, 8.0, 3.0, 9.0, 1.0, 4.0, 7.0};
    // Under as_given, nine samples with a window of 9 or of 35 come back unchanged.
    EXPECT_EQ(smoother(nine, 9, 3, SmoothingWindow::as_given), nine);
    EXPECT_EQ(smoother(nine, 35, 3, SmoothingWindow::as_given), nine);
    // Fitted to the length, the window of 35 becomes 9 and the sequence is smoothed.
    EXPECT_EQ(smoother(nine, 35, 3, SmoothingWindow::fitted_to_length), savgol_filter(nine, 9, 3));
    const std::vector<double> two{1.0, 2.0};
    for (const SmoothingWindow rule : {SmoothingWindow::as_given, SmoothingWindow::fitted_to_length}) {
        // Two samples are too short under either rule and come back as they are.
        EXPECT_EQ(smoother(two, 5, 3, rule), two);
        // A negative polynomial order throws under both rules.
        EXPECT_THROW((void)smoother(nine, 5, -1, rule), ValueError);
    }
    // A value outside the named rules throws.
    EXPECT_THROW((void)smoother(nine, 5, 3, static_cast<SmoothingWindow>(9)), ValueError);
}

TEST(ExtensionLimits, ADegenerateRangeIsKeptOrNarrowedAsAsked) {
    struct Case {
        double wid;
        DegenerateRange rule;
        double lo, hi;
    };
    // With width 0.1 and factors 2 and 2, the half-range is 2·0.1 + 2·2·0.1 = 0.6, giving 10 ±
    // 0.6. At zero width, kept returns the point itself, while narrowed widens it to 10 ± 0.01.
    const Case cases[] = {
        {0.1, DegenerateRange::kept, 9.4, 10.6},  // 2 widths and a tail of 2 × 2 widths each side
        {0.1, DegenerateRange::narrowed, 9.4, 10.6},
        {0.0, DegenerateRange::kept, 10.0, 10.0},
        {0.0, DegenerateRange::narrowed, 9.99, 10.01},
    };
    for (const Case& c : cases) {
        const auto [lo, hi] = calculate_gaus_extension_limits(10.0, c.wid, 2.0, 2.0, c.rule);
        EXPECT_NEAR(lo, c.lo, 1e-12) << c.wid << " " << static_cast<int>(c.rule);
        EXPECT_NEAR(hi, c.hi, 1e-12) << c.wid << " " << static_cast<int>(c.rule);
    }
    // A NaN width gives NaN at both limits instead of throwing.
    const auto [lo, hi] = calculate_gaus_extension_limits(10.0, std::nan(""), 2.0, 2.0, DegenerateRange::kept);
    EXPECT_TRUE(std::isnan(lo) && std::isnan(hi));
    EXPECT_THROW((void)calculate_gaus_extension_limits(10.0, 0.1, 2.0, 2.0, static_cast<DegenerateRange>(5)),
                 ValueError);
}

TEST(ExtrapolateGaussian, RejectsLimitsAndStepsThatGiveNoGrid) {
    EXPECT_THROW((void)extrapolate_gaussian(1.0, 0.0, 1.0, std::nullopt, -infinity, 1.0, 0.1), ValueError);
    EXPECT_THROW((void)extrapolate_gaussian(1.0, 0.0, 1.0, std::nullopt, 0.0, std::nan(""), 0.1), ValueError);
    // A zero step cannot advance a grid.
    EXPECT_THROW((void)extrapolate_gaussian(1.0, 0.0, 1.0, 2.0, 0.0, 1.0, 0.0), ValueError);
    // A step this small would need about 1e9 points, so it is refused.
    EXPECT_THROW((void)fine_grid(0.0, 1.0, 1e-9), ValueError);  // 1e9 points
    // A NaN end yields an empty grid, not a throw.
    EXPECT_TRUE(fine_grid(0.0, std::nan(""), 0.1).empty());
}

// Far tails are written as 0 without evaluating the exponential; near the centre the values are
// the plain model's.
TEST(GaussianValues, TailsAreZeroAndTheBodyIsTheModel) {
    const std::vector<double> x{-100.0, -1.0, 0.0, 0.5, 100.0};
    // Height 2 at centre 0, so the value one unit away is 2·e^−0.5.
    const std::vector<double> plain = individual_gaussian(x, 2.0, 0.0, 1.0);
    EXPECT_EQ(plain[0], 0.0);
    EXPECT_EQ(plain[4], 0.0);
    EXPECT_DOUBLE_EQ(plain[1], 2.0 * std::exp(-0.5));
    EXPECT_EQ(plain[2], 2.0);
    const std::vector<double> unskewed = skewed_gaussian(x, 2.0, 0.0, 1.0, 0.0);
    for (std::size_t i = 0; i < x.size(); ++i) EXPECT_DOUBLE_EQ(unskewed[i], plain[i]) << x[i];
    // A positive skew of 3 raises the value right of the centre (x = 0.5) and lowers it on the
    // left (x = −1).
    const std::vector<double> leaning = skewed_gaussian(x, 2.0, 0.0, 1.0, 3.0);
    EXPECT_GT(leaning[3], plain[3]);
    EXPECT_LT(leaning[1], plain[1]);
}

}  // namespace
}  // namespace elutra::numeric
