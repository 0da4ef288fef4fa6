#include "analysis/conditioning.hpp"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "io/error.hpp"
#include "numeric/asls_baseline.hpp"
#include "numeric/baseline_estimate.hpp"
#include "numeric/smoothing.hpp"
#include "numeric/statistics.hpp"
#include "synthetic.hpp"

namespace elutra::analysis {
namespace {

using testing::make_chromatogram;

TEST(Smoother, LeavesSequencesNoLongerThanTheWindowUnchanged) {
    const std::vector<double> y{1.0, 5.0, 2.0, 8.0, 3.0, 9.0, 1.0, 4.0, 7.0};
    EXPECT_EQ(smooth_trace(y, {9, 3}), y);
    const std::vector<double> longer{1.0, 5.0, 2.0, 8.0, 3.0, 9.0, 1.0, 4.0, 7.0, 0.0};
    EXPECT_NE(smooth_trace(longer, {9, 3}), longer);
}

TEST(ForwardDerivative, GivesTheSlopesBetweenNeighbours) {
    const auto slopes = numeric::forward_derivative(std::vector{0.0, 0.5, 1.5}, std::vector{1.0, 2.0, 0.0});
    EXPECT_THAT(slopes, ::testing::ElementsAre(2.0, -2.0));
}

TEST(AslsBaseline, ShortSignalIsItsOwnBaselineWithoutNegatives) {
    const numeric::AslsBaseline result = numeric::asls_baseline(std::vector{-2.0, 3.0});
    EXPECT_THAT(result.baseline, ::testing::ElementsAre(0.0, 3.0));
    EXPECT_EQ(result.info.iterations, 0U);
    EXPECT_TRUE(result.info.converged);
    EXPECT_THAT(result.info.weights, ::testing::ElementsAre(1.0, 1.0));
}

TEST(AslsBaseline, FollowsALinearBackgroundUnderAPeak) {
    const auto c = make_chromatogram(2000, 0.0, 0.01, {{50.0, 10.0, 0.1}}, 5.0, 0.5);
    const numeric::AslsBaseline result = numeric::asls_baseline(c.y, 1e7, 0.001);
    for (const std::size_t i : {100U, 500U, 1800U}) {
        EXPECT_NEAR(result.baseline[i], 5.0 + 0.5 * c.x[i], 0.05) << i;
    }
    EXPECT_NEAR(result.baseline[1000], 10.0, 0.5);  // under the peak apex
    EXPECT_EQ(result.info.weights.size(), c.y.size());
}

TEST(AslsBaseline, InterpolatesUndefinedSamplesAndRejectsASignalWithoutFiniteValues) {
    auto c = make_chromatogram(500, 0.0, 0.01, {}, 2.0, 1.0);
    c.y[200] = NAN;
    c.y[201] = INFINITY;
    const numeric::AslsBaseline result = numeric::asls_baseline(c.y);
    EXPECT_NEAR(result.baseline[200], 2.0 + c.x[200], 1e-3);
    EXPECT_THROW(numeric::asls_baseline(std::vector<double>(10, NAN)), ValueError);
}

TEST(Baseline, AutomaticAmplitudeOfAFlatSignalIsSixPercentOfItsLevel) {
    const std::vector<double> x{0.0, 1.0, 2.0, 3.0, 4.0, 5.0};
    const numeric::BaselineEstimate estimate = numeric::estimate_baseline(x, std::vector<double>(6, 50.0), {});
    EXPECT_NEAR(estimate.threshold, 3.0 * 0.02 * 50.0, 1e-6);
}

TEST(Baseline, UndefinedSamplesLeaveOnlyTheFloors) {
    auto c = make_chromatogram(400, 0.0, 0.01, {{20.0, 2.0, 0.1}}, 10.0, 0.0, 0.5);
    c.y[100] = NAN;
    const numeric::BaselineEstimate estimate = numeric::estimate_baseline(c.x, c.y, {});
    // The noise term (about 5 × 0.5) drops out: only the two floors remain.
    const double dyn = numeric::nan_percentile(c.y, 99.0) - numeric::nan_percentile(c.y, 1.0);
    const double floors = std::max(0.005 * dyn, 0.02 * numeric::nan_median(estimate.baseline));
    EXPECT_DOUBLE_EQ(estimate.threshold, 3.0 * floors);
    EXPECT_LT(estimate.threshold, 3.0 * 2.0);
}

TEST(Baseline, RunsThroughTheMiddleOfTheNoiseAndUnderPeaks) {
    // A sloped baseline, noise 0.2, a small and a large peak. An asymmetric baseline lies about two
    // noise deviations low and rises under the large peak; either biases areas.
    const auto c = make_chromatogram(4001, 0.0, 0.005, {{4.0, 6.0, 0.05}, {400.0, 12.0, 0.05}}, 3.0,
                                     0.2, 0.2);
    const numeric::BaselineEstimate estimate = numeric::estimate_baseline(c.x, c.y, {});
    double worst = 0.0;
    for (std::size_t i = 0; i < c.x.size(); ++i) {
        worst = std::max(worst, std::abs(estimate.baseline[i] - (3.0 + 0.2 * c.x[i])));
    }
    EXPECT_LT(worst, 0.1);  // half a noise deviation, under both peaks too
    EXPECT_NEAR(estimate.noise, 0.2, 0.02);
    EXPECT_NEAR(estimate.threshold, 5.0 * estimate.noise, 1e-12);
    const numeric::AslsBaseline asymmetric = numeric::asls_baseline(c.y, 1000000.0 * 20.0, 0.01, 50);
    EXPECT_GT(asymmetric.baseline[2400] - (3.0 + 0.2 * 12.0), 0.5);  // what the refinement mends
}

TEST(FindValleys, TableOfPeakListsAndPeaksOfInterest) {
    const std::vector<double> y{0, 5, 1, 0, 6, 2, 2, 7, 0};
    struct Case {
        std::vector<std::size_t> peaks;
        std::optional<std::size_t> poi;
        std::vector<std::size_t> valleys;
    };
    const std::vector<Case> cases{
        {{1, 4, 7}, std::nullopt, {3, 5}},  // first minimum on ties (2 at 5 and 6)
        {{4}, std::nullopt, {}},
        {{4}, 4, {4, 4}},
        {{1, 4, 7}, 1, {1, 3}},
        {{1, 4, 7}, 4, {3, 5}},
        {{1, 4, 7}, 7, {5, 7}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(find_valleys(y, c.peaks, c.poi), c.valleys);
    }
    EXPECT_THROW(find_valleys(y, std::vector<std::size_t>{1, 4}, std::size_t{5}), ValueError);
}

model::PeakParameters settings_with(std::optional<double> min_amp, bool clip) {
    model::PeakParameters settings;
    settings.minimum_peak_amplitude = min_amp;
    settings.clip_negative_amplitudes = clip;
    return settings;
}

TEST(ConditionTrace, DetectsPeaksAboveTheThresholdInForce) {
    // Noise 0.4 puts the automatic threshold near 5 × 0.4 = 2: the middle peak, ten noise
    // deviations tall, is found, and noise wiggles on the peak tops are not peaks.
    const auto c = make_chromatogram(3000, 0.0, 0.01, {{100.0, 8.0, 0.08}, {4.0, 15.0, 0.08},
                                                       {60.0, 22.0, 0.1}},
                                     20.0, 0.3, 0.4);
    const ConditionedTrace automatic = condition_trace(c.x, c.y, settings_with(std::nullopt, true));
    ASSERT_EQ(automatic.peaks().size(), 3U);
    EXPECT_NEAR(automatic.x[automatic.peaks()[0]], 8.0, 0.011);
    EXPECT_NEAR(automatic.x[automatic.peaks()[1]], 15.0, 0.03);
    EXPECT_NEAR(automatic.x[automatic.peaks()[2]], 22.0, 0.011);
    EXPECT_NEAR(automatic.threshold, 2.0, 0.3);
    EXPECT_EQ(automatic.peak_properties.left_bases.size(), 3U);

    const ConditionedTrace strict = condition_trace(c.x, c.y, settings_with(6.0, true));
    EXPECT_EQ(strict.peaks().size(), 2U);

    const ConditionedTrace user = condition_trace(c.x, c.y, settings_with(3.0, true));
    EXPECT_EQ(user.threshold, 3.0);
    EXPECT_EQ(user.peaks().size(), 3U);
    EXPECT_TRUE(std::all_of(user.y_bcorr.begin(), user.y_bcorr.end(), [](double v) { return v >= 0; }));
}

TEST(ConditionTrace, ZeroMinimumIsHonouredAndClippingOffKeepsNegativeValues) {
    const auto c = make_chromatogram(1500, 0.0, 0.01, {{40.0, 7.0, 0.1}}, 5.0, 0.0, 0.5);
    model::PeakParameters settings = settings_with(0.0, false);
    settings.peak_prominence = 0.0;
    const ConditionedTrace trace = condition_trace(c.x, c.y, settings);
    EXPECT_EQ(trace.threshold, 0.0);
    EXPECT_TRUE(std::any_of(trace.y_bcorr.begin(), trace.y_bcorr.end(), [](double v) { return v < 0; }));
    EXPECT_GT(trace.peaks().size(), 10U);  // every local maximum of the smoothed noise
    model::PeakParameters strict = settings_with(std::nullopt, false);
    const ConditionedTrace detected = condition_trace(c.x, c.y, strict);
    ASSERT_EQ(detected.peaks().size(), 1U);
    EXPECT_NEAR(detected.x[detected.peaks()[0]], 7.0, 0.011);
}

TEST(ConditionTrace, BaselineFollowsABroadHumpUnderPeaks) {
    // Counts on a drifting level with a hump 27 noise deviations high and about two minutes wide; a
    // large peak and a small one (S/N 20) on its rising flank. A baseline bridging the hump from
    // its foot left the small one standing on ten noise deviations of hump.
    constexpr double noise = 150.0;
    const testing::PeakShape large{120000.0, 27.2, 0.1};
    const testing::PeakShape small{3000.0, 28.35, 0.105};
    const auto c = make_chromatogram(4201, 15.0, 0.005, {large, small, {4000.0, 29.0, 1.8}}, 15000.0, 150.0,
                                     noise);
    const ConditionedTrace trace = condition_trace(c.x, c.y, settings_with(std::nullopt, true));
    // The mean of what the correction left besides the two peaks, over a stretch of the trace.
    const auto leftover = [&](double from, double to) {
        double sum = 0.0;
        std::size_t count = 0;
        for (std::size_t i = 0; i < c.x.size(); ++i) {
            if (c.x[i] >= from && c.x[i] <= to) {
                sum += trace.y_corrected[i] - numeric::gaussian(c.x[i], large.amp, large.cen, large.wid) -
                       numeric::gaussian(c.x[i], small.amp, small.cen, small.wid);
                ++count;
            }
        }
        return sum / static_cast<double>(count);
    };
    EXPECT_NEAR(leftover(small.cen - 0.3, small.cen + 0.3), 0.0, 0.5 * noise);
    EXPECT_NEAR(leftover(29.0, 30.0), 0.0, 0.5 * noise);  // the hump's top, clear of peaks
    // Under the large peak the baseline bridges the longest stretch.
    EXPECT_NEAR(leftover(large.cen - 0.3, large.cen + 0.3), 0.0, noise);
}

TEST(ConditionTrace, BaselineUnderASmallPeakBesideATallTailingOneOnAHumpTop) {
    // A tall tailing peak and, 1.2 min later, a small one (S/N 20), with the top of a hump 45 noise
    // deviations high between them. Both peaks and their feet are bridged in one stretch, and the
    // bridge runs under the hump's top by more the longer it is: 1.5 noise deviations under the
    // small peak when the tall peak's leading foot took up to the penalty's whole time scale.
    constexpr double noise = 150.0;
    const testing::PeakShape small{3000.0, 28.3, 0.11};
    auto c = make_chromatogram(4201, 15.0, 0.005, {small, {6750.0, 28.1, 2.0}}, 20000.0, 0.0, noise, 11);
    testing::Chromatogram tall{c.x, std::vector<double>(c.x.size(), 0.0)};
    testing::add_tailing_peak(tall, 32500.0, 27.1, 0.108, 0.115);
    for (std::size_t i = 0; i < c.y.size(); ++i) c.y[i] += tall.y[i];
    const ConditionedTrace trace = condition_trace(c.x, c.y, settings_with(std::nullopt, true));
    double leftover = 0.0;
    std::size_t count = 0;
    for (std::size_t i = 0; i < c.x.size(); ++i) {
        if (std::abs(c.x[i] - small.cen) <= 2.0 * small.wid) {
            leftover += trace.y_corrected[i] - tall.y[i] - numeric::gaussian(c.x[i], small.amp, small.cen, small.wid);
            ++count;
        }
    }
    EXPECT_NEAR(leftover / static_cast<double>(count), 0.0, 1.4 * noise);
}

}  // namespace
}  // namespace elutra::analysis
