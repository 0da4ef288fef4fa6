/*
 * Checks the FID peak-fitting helpers against synthetic traces whose true parameters are known, so
 * each expectation compares a fitted or derived value with the one the curve was built from. It
 * covers the smoother's window choice, slope and curvature boundaries, extension limits and grids,
 * initial Gaussian estimates, neighbour detection, and single, multi-component and asymmetric
 * Gaussian fits. Small helpers build evenly spaced axes, add component curves and map a time to a
 * sample index. Fits take their settings from testing::engine_settings(), so the tolerances below
 * hold for those settings and for the shared constants smoothing_window, extension_tail_sigma and
 * extension_step.
 */
#include "fid/fitting.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "io/error.hpp"
#include "numeric/peaks.hpp"
#include "numeric/savgol.hpp"
#include "numeric/smoothing.hpp"
#include "engine_settings.hpp"

namespace elutra::fid {
namespace {

using numeric::estimate_initial_gaussian_params;
using numeric::forward_derivative;
using numeric::individual_gaussian;
using numeric::skewed_gaussian;

// Each point is first plus index times step rather than a running sum, so rounding error does not
// grow along the axis; axis(0.0, 0.001, 2001) runs from 0 to 2.
std::vector<double> axis(double first, double step, std::size_t count) {
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i) x[i] = first + static_cast<double>(i) * step;
    return x;
}

// The length comes from the first part, so the list must not be empty and every later part must be
// at least that long.
std::vector<double> sum_of(std::initializer_list<std::vector<double>> parts) {
    std::vector<double> total(parts.begin()->size(), 0.0);
    for (const auto& part : parts) {
        for (std::size_t i = 0; i < total.size(); ++i) total[i] += part[i];
    }
    return total;
}

// Returns the first index whose time is not below t - 1e-9; the slack lets a time that should sit
// exactly on the grid, but carries rounding error, still map to its own sample. A t past the last
// point gives x.size().
std::size_t position_of(const std::vector<double>& x, double t) {
    return static_cast<std::size_t>(std::lower_bound(x.begin(), x.end(), t - 1e-9) - x.begin());
}

// Each case gives the requested window and order and the window the smoother should really use;
// the expected output is savgol_filter run directly at that window, or the input itself when
// effective is 0, so exact equality is a fair test.
TEST(FidSmoother, FitsTheWindowToTheDataAndTheOrder) {
    struct Case {
        std::size_t length;
        long window, order;
        std::size_t effective;  // 0: returned unchanged
    };
    const Case cases[] = {
        {50, 5, 3, 6},    // the order floor makes the window even again
        {50, 5, 2, 5},
        {50, 6, 2, 5},    // even windows lose one
        {10, 35, 3, 9},   // cut to the length - 1 for even lengths
        {11, 35, 3, 11},  // cut to the length for odd lengths
        {2, 35, 3, 0},
    };
    // A fixed seed gives the same noise, and so the same inputs, on every run.
    std::mt19937 generator(1);
    std::normal_distribution<double> noise;
    for (const auto& c : cases) {
        std::vector<double> y(c.length);
        for (double& v : y) v = noise(generator);
        const std::vector<double> expected =
            c.effective == 0 ? y : numeric::savgol_filter(y, c.effective, static_cast<std::size_t>(c.order));
        // smoothing_window is passed through unchanged; the cases only vary the requested window,
        // the order and the data length.
        EXPECT_EQ(numeric::smoother(y, c.window, c.order, smoothing_window), expected) << c.length << " " << c.window << " " << c.order;
    }
    // Four samples cannot hold the window of six that order 3 needs.
    EXPECT_THROW(numeric::smoother(std::vector<double>{1, 2, 3, 4}, 35, 3, smoothing_window), ValueError);
}

TEST(FidSlopes, AreForwardDifferences) {
    // From (0,1) to (1,3) the slope is 2/1 = 2, from (1,3) to (3,2) it is -1/2; there is one slope
    // fewer than samples.
    EXPECT_THAT(forward_derivative(std::vector<double>{0, 1, 3}, std::vector<double>{1, 3, 2}),
                ::testing::ElementsAre(2.0, -0.5));
}

TEST(FidBoundaries, SlopeBoundariesEncloseTheFlankAndDefaultAtTheEnds) {
    // Two thousand steps of 0.001 put the Gaussian's centre at 1.0 on sample 1000, the apex index
    // passed below.
    const auto x = axis(0.0, 0.001, 2001);
    const auto y = individual_gaussian(x, 10.0, 1.0, 0.03);
    const SmoothingParams sp{35, 3};
    const Boundaries b = calculate_boundaries(x, y, 1000, sp, 0.01);
    // Where the normalised slope falls to 1 %: about 3.6 widths out.
    EXPECT_NEAR(x[b.left], 1.0 - 3.6 * 0.03, 0.01);
    EXPECT_NEAR(x[b.right], 1.0 + 3.6 * 0.03, 0.01);
    // Peaks within the guard band (3 × 25 samples) of an end take the defaults 1 and n - 1.
    const auto edge = individual_gaussian(x, 10.0, 0.05, 0.01);
    EXPECT_EQ(calculate_boundaries(x, edge, 50, sp, 0.01).left, 1u);
    // Centre 1.95 is sample 1950 of 2001, within 75 samples of the end, so the right boundary
    // falls back to n - 1 = 2000.
    const auto late = individual_gaussian(x, 10.0, 1.95, 0.01);
    EXPECT_EQ(calculate_boundaries(x, late, 1950, sp, 0.01).right, 2000u);
}

TEST(FidBoundaries, CurvatureBoundariesSitWhereTheSecondDerivativePeaks) {
    const double wid = 0.02;
    // A finer step of 0.0001 from 0.8 puts the centre on sample 2000; the tolerance of 0.002 is
    // twenty samples on this grid.
    const auto x = axis(0.8, 0.0001, 4001);
    const auto y = individual_gaussian(x, 5.0, 1.0, wid);
    const Boundaries b = calculate_boundaries_acceleration(x, y, 2000, {35, 3}, 0.01);
    // The second derivative of a Gaussian is extreme at the centre and at ±√3 widths, which is
    // where these bounds are expected.
    EXPECT_NEAR(x[b.left], 1.0 - std::sqrt(3.0) * wid, 0.002);
    EXPECT_NEAR(x[b.right], 1.0 + std::sqrt(3.0) * wid, 0.002);
}

TEST(FidExtension, LimitsAndGrid) {
    struct Case {
        double factor, half_span_in_widths;
    };
    // The cases fix the half span at three times the factor, counted in widths: factor 2 gives
    // limits 0.6 either side of 10.0 for width 0.1.
    for (const auto& c : {Case{2.0, 6.0}, Case{3.0, 9.0}, Case{1.5, 4.5}}) {
        const auto [lo, hi] = numeric::calculate_gaus_extension_limits(10.0, 0.1, c.factor, extension_tail_sigma,
                                                                       numeric::DegenerateRange::kept);
        EXPECT_NEAR(lo, 10.0 - c.half_span_in_widths * 0.1, 1e-12);
        EXPECT_NEAR(hi, 10.0 + c.half_span_in_widths * 0.1, 1e-12);
    }
    // Ten points from 1.0 with the last at 1.0009 fix the step at 0.0001 and leave out the upper
    // end; equal or reversed bounds give no points.
    const auto grid = numeric::fine_grid(1.0, 1.001, extension_step);
    ASSERT_EQ(grid.size(), 10u);  // the highest time itself is excluded
    EXPECT_DOUBLE_EQ(grid.back(), 1.0 + 9 * 0.0001);
    EXPECT_TRUE(numeric::fine_grid(1.0, 1.0, extension_step).empty());
    EXPECT_TRUE(numeric::fine_grid(1.0, 0.5, extension_step).empty());

    // Both curves share one grid from 4.7; with skew 3 the curve holds more signal three quarters
    // of the way along, past the centre at 5.0.
    const Curve skewed = numeric::extrapolate_gaussian(2.0, 5.0, 0.1, 3.0, 4.7, 5.3, extension_step);
    const Curve plain = numeric::extrapolate_gaussian(2.0, 5.0, 0.1, std::nullopt, 4.7, 5.3, extension_step);
    EXPECT_EQ(skewed.x, plain.x);
    EXPECT_NEAR(plain.x.front(), 4.7, 1e-12);
    EXPECT_GT(skewed.y[plain.y.size() * 3 / 4], plain.y[plain.y.size() * 3 / 4]);  // leans late
}

TEST(FidEstimate, UsesTheHalfHeightWidthOrTheRegionSpan) {
    const auto x = axis(0.0, 0.01, 201);
    const auto y = individual_gaussian(x, 4.0, 1.0, 0.1);
    // Height and centre are read straight from the apex sample, so they match exactly; only the
    // width is estimated.
    const GaussianEstimate e = estimate_initial_gaussian_params(x, y, {0, 200}, 100);
    EXPECT_EQ(e.height, 4.0);
    EXPECT_EQ(e.centre, x[100]);
    EXPECT_NEAR(e.width, 0.1, 0.01);
    // A spike: only its own sample reaches half height.
    std::vector<double> spike(201, 0.0);
    spike[50] = 1.0;
    // With one sample at half height the width falls back to the region's span over six: samples
    // 20 to 80 cover 0.6 min, giving 0.1.
    EXPECT_NEAR(estimate_initial_gaussian_params(x, spike, {20, 80}, 50).width, 0.6 / 6.0, 1e-12);
}

struct TwoPeakWindow {
    std::vector<double> x, y;
    numeric::Peaks peaks;
};

// Both peaks have width 0.02 on a 0 to 3 min axis; the first is fixed at height 10 and 1.0 min,
// the second is placed and sized by the caller.
TwoPeakWindow two_peaks(double second_centre, double second_amp) {
    TwoPeakWindow w;
    w.x = axis(0.0, 0.002, 1501);
    w.y = sum_of({individual_gaussian(w.x, 10.0, 1.0, 0.02), individual_gaussian(w.x, second_amp, second_centre, 0.02)});
    w.peaks = numeric::find_peaks(w.y, {.min_height = 0.5, .max_height = std::nullopt, .min_prominence = 0.1});
    return w;
}

TEST(FidNeighbourhood, FindsOverlappingPeaksOnly) {
    const model::FidParameters settings = testing::engine_settings();
    // Peaks 1.0 min apart, fifty widths, share no neighbourhood; the shoulder at 1.07 lies only
    // 3.5 widths away and is the one neighbour found.
    const TwoPeakWindow far = two_peaks(2.0, 8.0);
    ASSERT_EQ(far.peaks.size(), 2u);
    EXPECT_TRUE(find_peak_neighborhood_boundaries(far.x, far.y, far.peaks, far.peaks.positions[0], 3, settings).empty());

    const TwoPeakWindow shoulder = two_peaks(1.07, 5.0);
    ASSERT_EQ(shoulder.peaks.size(), 2u);
    const std::size_t main = shoulder.peaks.positions[0];
    EXPECT_THAT(find_peak_neighborhood_boundaries(shoulder.x, shoulder.y, shoulder.peaks, main, 3, settings),
                ::testing::ElementsAre(shoulder.peaks.positions[1]));
    // One sample past the main apex is not a detected peak position, and the call must throw
    // rather than return an empty list.
    EXPECT_THROW(overlapping_peaks(shoulder.peaks, peak_extended_bounds(shoulder.x, shoulder.y, shoulder.peaks, settings), main + 1),
                 ValueError);
}

TEST(FidMultiGaussian, DeconvolvesOverlappingPeaksAndNeedsNeighbours) {
    const model::FidParameters settings = testing::engine_settings();
    const TwoPeakWindow w = two_peaks(1.07, 5.0);
    const std::size_t second = w.peaks.positions[1];
    // The parameters come as a triple of height, centre and width per component, so the peak of
    // interest, listed second, occupies params[3] to params[5].
    const auto fit = _fit_multi_gaussian(w.x, w.y, second, std::vector<std::size_t>{w.peaks.positions[0]}, settings);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->name, "multi");
    EXPECT_TRUE(fit->multi_flag);
    EXPECT_EQ(fit->idx_interest, 1u);
    ASSERT_EQ(fit->params.size(), 6u);
    EXPECT_NEAR(fit->params[3], 5.0, 0.05);
    EXPECT_NEAR(fit->params[4], 1.07, 0.001);
    EXPECT_NEAR(fit->params[5], 0.02, 0.001);
    EXPECT_EQ(fit->pcov.rows(), 6);
    EXPECT_LT(fit->error, 1e-3);
    // Without neighbours there is nothing to deconvolve, and no fit is returned.
    EXPECT_FALSE(_fit_multi_gaussian(w.x, w.y, second, {}, settings).has_value());
}

// Two close components can swap places in a fit; the peak's own is the one that ended nearest it.
TEST(FidMultiGaussian, ComponentOfInterestIsTheFittedOneNearestThePeak) {
    struct Case {
        std::vector<double> params;
        double time;
        std::size_t expected;
    };
    // Centres sit at every third entry; at 6.9 the nearest is 7.0, the third component, and 5.5
    // lies equally far from 5.0 and 6.0.
    const Case cases[] = {
        {{1.75, 9.495, 0.014, 2.05, 9.451, 0.014}, 9.451, 1},  // swapped: the later component sits first
        {{2.05, 9.451, 0.014, 1.75, 9.495, 0.014}, 9.451, 0},
        {{1.0, 5.0, 0.02, 1.0, 6.0, 0.02, 1.0, 7.0, 0.02}, 6.9, 2},
        {{1.0, 5.0, 0.02, 1.0, 6.0, 0.02}, 5.5, 0},  // a tie goes to the first
    };
    for (const Case& c : cases) EXPECT_EQ(nearest_component(c.params, c.time), c.expected) << "time " << c.time;
}

TEST(FidLabelComponent, EachLabelTakesItsOwnComponentNearestFirst) {
    // Components at 10.0 (the host), 10.02 (a third fitted between) and 10.045 (the partner).
    const std::vector<double> three{5.0, 10.0, 0.014, 0.4, 10.02, 0.014, 3.0, 10.045, 0.014};
    struct Case {
        std::vector<double> params;
        std::vector<double> labels;
        std::size_t own;
        std::size_t expected;
    };
    const Case cases[] = {
        {three, {10.0, 10.045}, 1, 2},   // labels at their peaks
        {three, {10.0, 10.045}, 0, 0},
        {three, {10.0, 10.008}, 1, 1},   // a partner placed early, on its host's flank: not the host's
        {three, {10.008, 10.0}, 0, 1},   // the label order does not matter
        {three, {10.008, 10.0}, 1, 0},
        {{5.0, 10.0, 0.014}, {10.0, 10.01}, 1, 0},  // more labels than components: the nearest
    };
    for (const Case& c : cases) {
        EXPECT_EQ(label_component(c.params, c.labels, c.own), c.expected) << "label at " << c.labels[c.own];
    }
    // A label index beyond the one-label list is refused.
    EXPECT_THROW(label_component(three, std::vector<double>{10.0}, 1), ValueError);
}

TEST(FidSingleGaussian, StaysWithinItsBoundsAroundTheApex) {
    // A broad peak handed over at a position 0.3 min off its apex: the fit may not follow it.
    const auto x = axis(0.0, 0.01, 1001);
    const auto y = individual_gaussian(x, 10.0, 5.0, 0.5);
    const std::size_t k = position_of(x, 5.3);
    std::ostringstream out;
    // An error to beat of INFINITY accepts any converged fit; the expectations below bound the
    // centre within 0.1 of the handed-over time and the height between 0.9 times and 1 above that
    // sample's value.
    const auto fit = _fit_single_gaussian(x, y, k, testing::engine_settings(), INFINITY, out);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->name, "single");
    EXPECT_FALSE(fit->idx_interest.has_value());
    EXPECT_LE(std::abs(fit->params[1] - x[k]), 0.1 + 1e-9);
    EXPECT_GE(fit->params[0], 0.9 * y[k] - 1e-9);
    EXPECT_LE(fit->params[0], 1.0 + y[k] + 1e-9);
    // Only a better error than the one to beat is accepted.
    EXPECT_FALSE(_fit_single_gaussian(x, y, k, testing::engine_settings(), fit->error, out).has_value());
}

TEST(FidSingleGaussian, RetriesWithALargerBudgetButSkewedFitsDoNot) {
    const auto x = axis(0.0, 0.01, 401);
    const auto y = individual_gaussian(x, 10.0, 2.03, 0.2);
    std::ostringstream out;
    // Two evaluations cannot converge; the retry with 1000 times the budget does.
    model::FidParameters tiny_budget = testing::engine_settings();
    tiny_budget.gaus_iterations = 2;
    // The retry happens silently: the log stays empty.
    const auto fit = _fit_single_gaussian(x, y, 200, tiny_budget, INFINITY, out);
    ASSERT_TRUE(fit);
    EXPECT_NEAR(fit->params[1], 2.03, 1e-4);
    EXPECT_TRUE(out.str().empty());
    // The asymmetric fit gets no retry, so the same two-evaluation budget yields no fit at all.
    EXPECT_FALSE(_fit_asymmetric_gaussian(x, y, 200, tiny_budget, INFINITY).has_value());
}

TEST(FidAsymmetricGaussian, RecoversTheSkew) {
    const auto x = axis(0.0, 0.002, 1001);
    const auto y = skewed_gaussian(x, 10.0, 1.0, 0.03, 3.0);
    // The apex is taken from the data because the skew moves the maximum away from the centre
    // parameter of 1.0.
    const std::size_t apex = static_cast<std::size_t>(std::max_element(y.begin(), y.end()) - y.begin());
    const auto fit = _fit_asymmetric_gaussian(x, y, apex, testing::engine_settings(), INFINITY);
    ASSERT_TRUE(fit);
    EXPECT_EQ(fit->name, "asymmetric");
    ASSERT_EQ(fit->params.size(), 4u);
    // Parameters are height, centre, width and skew, so the skew of 3 comes back at index 3.
    EXPECT_NEAR(fit->params[3], 3.0, 0.2);
    EXPECT_NEAR(fit->params[2], 0.03, 0.002);
    EXPECT_EQ(fit->pcov.rows(), 4);
}

}  // namespace
}  // namespace elutra::fid
