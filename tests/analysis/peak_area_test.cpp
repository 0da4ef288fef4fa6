/*
 * Checks how peak areas are obtained: component_area on short curves (rebuilt from a Gaussian
 * component around their middle) and on long ones (the measured samples integrated directly), the
 * skewed Gaussian helpers, and integrate_peak_direct between derivative boundaries. A last test
 * runs AnalyzerCore from conditioning to quantification on a tailing peak on a sloped, noisy
 * baseline and bounds its area error.
 */
#include "analysis/peak_area.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <iostream>

#include "analysis/analyzer_core.hpp"
#include "io/error.hpp"
#include "numeric/gaussian_curves.hpp"
#include "numeric/simpson.hpp"
#include "synthetic.hpp"

namespace elutra::analysis {
namespace {

using testing::PeakShape;

TEST(PeakAreaDistribution, ShortCurvesAreReplacedAroundTheirMiddle) {
    // Read as two triples of amplitude, centre and width; component 0 has zero amplitude.
    const std::vector<double> params{0.0, 0.0, 1.0, 10.0, 5.0, 0.002};  // component 1 is the peak
    struct Case {
        std::size_t size;
        std::size_t new_points;
    };
    // Each case pairs a curve length with the number of points in the replacement grid that the
    // expected area is computed on.
    for (const auto& c : std::vector<Case>{{11, 11}, {20, 2}, {1, 20}}) {
        std::vector<double> x(c.size), y(c.size, 0.0);
        for (std::size_t i = 0; i < c.size; ++i) {
            // Centres the axis so that x[size / 2] is exactly 5.0 in steps of 0.001. y stays zero,
            // so the area can only come from the component's parameters.
            x[i] = 5.0 - 0.001 * static_cast<double>(c.size / 2) + 0.001 * static_cast<double>(i);
        }
        const double x_mid = x[c.size / 2];
        const double pad = 0.001 * static_cast<double>(c.new_points - 1) / 2.0;
        const auto grid = numeric::fine_grid(x_mid - pad, x_mid + pad + 0.0005, 0.001);
        ASSERT_EQ(grid.size(), c.new_points);
        const double expected =
            numeric::simpson(numeric::individual_gaussian(grid, 10.0, 5.0, 0.002), grid);
        EXPECT_NEAR(component_area(params, 1, x, y, 0.001, 21), expected, 1e-12) << c.size;
    }
    // An empty curve is rejected rather than given a zero area.
    EXPECT_THROW(component_area(params, 1, {}, {}, 0.001, 21), ValueError);
}

// 21 samples of height 1 over 0 to 2 min integrate to 2.0.
TEST(PeakAreaDistribution, LongCurvesAreIntegratedWithUndefinedAndNegativeValuesAsZero) {
    std::vector<double> x(21), y(21, 1.0);
    for (std::size_t i = 0; i < x.size(); ++i) {
        x[i] = 0.1 * static_cast<double>(i);
    }
    EXPECT_NEAR(component_area({}, 0, x, y, 0.001, 21), 2.0, 1e-12);
    y[3] = NAN;
    y[4] = -5.0;
    y[5] = INFINITY;
    std::vector<double> cleaned = y;
    cleaned[3] = cleaned[4] = cleaned[5] = 0.0;
    // Setting the NaN, negative and infinite samples to zero must give the same Simpson area.
    EXPECT_NEAR(component_area({}, 0, x, y, 0.001, 21), numeric::simpson(cleaned, x), 1e-12);
}

TEST(SkewedGaussian, AlphaZeroIsTheGaussianAndPositiveAlphaLeansLate) {
    const std::vector<double> x{9.9, 10.0, 10.1};
    // With alpha 0 the two helpers must agree exactly, not just closely.
    EXPECT_EQ(numeric::skewed_gaussian(x, 3.0, 10.0, 0.1, 0.0), numeric::individual_gaussian(x, 3.0, 10.0, 0.1));
    const auto skewed = numeric::skewed_gaussian(x, 3.0, 10.0, 0.1, 2.0);
    EXPECT_GT(skewed[2], skewed[0]);
    EXPECT_EQ(numeric::extrapolate_gaussian(1, 0, 1, 0.0, 0.0, 0.00035, 0.0001).x.size(), 4U);
}

// Turns deconvolution off so that peaks go through direct integration, and sets the asymmetry and
// clipping options that each test needs.
model::PeakParameters direct_settings(bool asymmetric, bool clip = true) {
    model::PeakParameters settings;
    settings.enable_peak_deconvolution = false;
    settings.use_asymmetric_peak_integration = asymmetric;
    settings.clip_negative_amplitudes = clip;
    return settings;
}

TEST(IntegratePeakDirect, MeasuredSegmentBetweenDerivativeBoundaries) {
    // 1101 samples from 10.0 min in 0.001 steps, so the apex at 10.5 min is sample 500.
    const auto c = testing::make_chromatogram(1101, 10.0, 0.001, {{50.0, 10.5, 0.05}});
    // Expects amplitude and centre to be the apex sample, the width slot to hold the segment's
    // span, and the area to be the Simpson integral of the returned curve, within 0.5 % of the
    // true Gaussian area.
    const PeakFit fit = integrate_peak_direct(c.x, c.y, 500, direct_settings(false));
    EXPECT_EQ(fit.model_type, "Direct");
    EXPECT_FALSE(fit.uncertainties.has_value());
    EXPECT_NEAR(fit.params[0], 50.0, 1e-9);
    EXPECT_NEAR(fit.params[1], 10.5, 1e-9);
    EXPECT_NEAR(fit.params[2], fit.curve_x.back() - fit.curve_x.front(), 1e-12);  // a span
    EXPECT_NEAR(fit.area, numeric::simpson(fit.curve_y, fit.curve_x), 1e-12);
    EXPECT_NEAR(fit.area, (PeakShape{50.0, 10.5, 0.05}.area()), 0.005 * fit.area);
}

TEST(IntegratePeakDirect, TinySegmentsAndClipping) {
    // Threshold boundaries around a two-sample plateau: segments of 2 samples and of 1.
    model::PeakParameters asym = direct_settings(true);
    // At this sensitivity the boundaries close in on the plateau itself.
    asym.peak_boundary_derivative_sensitivity = 0.5;
    const PeakFit two = integrate_peak_direct(std::vector{0.0, 0.5, 1.0, 1.5},
                                              std::vector{0.0, 4.0, 4.0, 0.0}, 1, asym);
    EXPECT_EQ(two.model_type, "Asymmetric Direct");
    EXPECT_EQ(two.curve_x.size(), 2U);
    EXPECT_DOUBLE_EQ(two.area, 1.0);  // trapezoid
    EXPECT_DOUBLE_EQ(two.params[0], 4.0);
    EXPECT_DOUBLE_EQ(two.params[1], 0.5);
    EXPECT_DOUBLE_EQ(two.params[2], 0.5);
    const PeakFit one = integrate_peak_direct(std::vector{0.0, 0.5, 1.0},
                                              std::vector{4.0, 4.0, 0.0}, 0, asym);
    // A one-sample segment has zero area and zero span.
    EXPECT_EQ(one.curve_x.size(), 1U);
    EXPECT_EQ(one.area, 0.0);
    EXPECT_EQ(one.params[2], 0.0);

    // A segment dipping below zero: clipping off lowers the area.
    const auto c = testing::make_chromatogram(801, 10.0, 0.001, {{50.0, 10.4, 0.05}}, -3.0);
    const PeakFit clipped = integrate_peak_direct(c.x, c.y, 400, direct_settings(false, true));
    const PeakFit signed_area = integrate_peak_direct(c.x, c.y, 400, direct_settings(false, false));
    EXPECT_LT(signed_area.area, clipped.area - 0.1);
}

TEST(IntegratePeakDirectAccuracy, TailingPeakWithAsymmetricIntegration) {
    const PeakShape truth{100.0, 10.0, 0.06, 4.0};
    // 4000 samples at 0.005 min (0 to 19.995) with a skew of 4 on a 5 + 0.5·t baseline with noise
    // 0.3.
    const auto c = testing::make_chromatogram(4000, 0.0, 0.005, {truth}, 5.0, 0.5, 0.3);
    AnalyzerCore core({"signal"}, {}, direct_settings(true), {.schema_type = model::SchemaType::single_channel});
    core.condition_trace(0, c.x, c.y);
    const auto peak = core.nearest_peak(0, 10.05, 0.1);
    ASSERT_TRUE(peak.has_value());
    const PeakFit fit = core.quantify_peak(0, *peak);
    const double error = fit.area / truth.area() - 1.0;
    std::cout << "tailing peak: area error " << 100.0 * error << " %\n";
    EXPECT_EQ(fit.model_type, "Asymmetric-Gaussian");
    // Requires the area within 2 % of truth and the centre within 0.01 min, with uncertainties
    // reported.
    EXPECT_LT(std::abs(error), 0.02);
    EXPECT_NEAR(fit.params[1], truth.cen, 0.01);
    ASSERT_TRUE(fit.uncertainties.has_value());
}

}  // namespace
}  // namespace elutra::analysis
