/*
 * Tests the Gaussian fitting helpers and fit_selected_peak on synthetic chromatograms whose true
 * heights, centres, widths and areas are known. Small cases check the width seed from apex
 * curvature, the caps placed on it, and the sum of Gaussian components. The accuracy cases
 * condition a noisy trace through AnalyzerCore, click each true peak with nearest_peak and
 * quantify_peak, and compare the model label, the area, the centre and the uncertainties with the
 * truth. Direct fit_selected_peak calls check the fallback to fewer components, a fit that does
 * not converge, and a selection that is not a detected peak.
 */
#include "analysis/gaussian_fitting.hpp"

#include <cmath>
#include <gtest/gtest.h>
#include <iostream>

#include "analysis/analyzer_core.hpp"
#include "io/error.hpp"
#include "numeric/curve_models.hpp"
#include "synthetic.hpp"

namespace elutra::analysis {
namespace {

using testing::PeakShape;

TEST(Multigaussian, SumsTheComponents) {
    const std::vector<double> x{0.0, 1.0};
    // Flat (height, centre, width) triples: (2, 0, 1) and (3, 1, 0.5). At x = 0 the second term is
    // 3 × exp(-1 / (2 × 0.25)) = 3 × exp(-2).
    const auto y = numeric::multigaussian(x, std::vector{2.0, 0.0, 1.0, 3.0, 1.0, 0.5});
    EXPECT_NEAR(y[0], 2.0 + 3.0 * std::exp(-2.0), 1e-12);
    EXPECT_NEAR(y[1], 2.0 * std::exp(-0.5) + 3.0, 1e-12);
}

TEST(SigmaFromCurvature, RecoversTheDeviationOfAGaussianApex) {
    const auto c = testing::make_chromatogram(201, 0.0, 0.01, {{50.0, 1.0, 0.1}});
    // The apex of a Gaussian of width 0.1 sits at sample 100 (x = 1.0).
    const auto s = _sigma_from_curvature(c.x, c.y, 100, {});
    ASSERT_TRUE(s.has_value());
    EXPECT_NEAR(*s, 0.1, 0.005);
    // At the first and last samples no width is given, and neither is one where the curve bends
    // upward, as in the valley below.
    EXPECT_FALSE(_sigma_from_curvature(c.x, c.y, 0, {}).has_value());
    EXPECT_FALSE(_sigma_from_curvature(c.x, c.y, 200, {}).has_value());
    const std::vector<double> valley{4, 1, 0, 1, 4};
    EXPECT_FALSE(_sigma_from_curvature(std::vector<double>{0, 1, 2, 3, 4}, valley, 2, {}).has_value());
}

TEST(WidthSeedAndBounds, CurvatureSeedCappedByNeighbourGapAndMaximum) {
    const auto c = testing::make_chromatogram(201, 0.0, 0.01, {{50.0, 1.0, 0.1}});
    struct Case {
        std::optional<double> left, right;
        double w_min, w_max;
        double start, upper;
    };
    const double s = *_sigma_from_curvature(c.x, c.y, 100, {});
    // In the second case the nearest neighbour is 0.1 from the centre, so the cap is 0.6 × 0.1 =
    // 0.06, below the curvature seed of about 0.1. In the last case the cap is 0.6 × 0.01 = 0.006,
    // which sets both the start and the upper bound, while the lower bound stays at w_min = 0.015.
    for (const auto& k : std::vector<Case>{
             {std::nullopt, std::nullopt, 0.015, 0.6, s, 0.6},          // curvature seed
             {0.9, 1.5, 0.015, 0.6, 0.06, 0.06},                        // 0.6 × nearest gap 0.1
             {std::nullopt, std::nullopt, 0.015, 0.05, 0.05, 0.05},     // the absolute maximum
             {0.99, std::nullopt, 0.015, 0.6, 0.006, 0.006}}) {         // cap below the minimum
        const WidthSeed w = _width_seed_and_bounds(c.x, c.y, 1.0, k.left, k.right, k.w_min, k.w_max, {});
        EXPECT_NEAR(w.start, k.start, 1e-12);
        EXPECT_EQ(w.lower, k.w_min);
        EXPECT_NEAR(w.upper, k.upper, 1e-12);
    }
}

// One accuracy scenario: the true peaks, the largest relative area error allowed, and the model
// label expected for every peak.
struct Accuracy {
    std::string name;
    std::vector<PeakShape> shapes;
    double tolerance;  // relative area error
    std::string label;
};

// Conditions a noisy trace on a sloping baseline, selects every true peak and compares its area and
// centre with the truth.
void check_accuracy(const Accuracy& a) {
    // A baseline of 5 + 0.5 x with noise 0.3, 4000 samples 0.005 min apart.
    const auto c = testing::make_chromatogram(4000, 0.0, 0.005, a.shapes, 5.0, 0.5, 0.3);
    AnalyzerCore core({"trace"}, {}, model::PeakParameters{});
    const ConditionedTrace& trace = core.condition_trace(0, c.x, c.y);
    ASSERT_EQ(trace.peaks().size(), a.shapes.size()) << a.name;
    for (const PeakShape& truth : a.shapes) {
        const auto clicked = core.nearest_peak(0, truth.cen, 0.1);
        ASSERT_TRUE(clicked.has_value());
        const PeakFit fit = core.quantify_peak(0, *clicked);
        const double error = fit.area / truth.area() - 1.0;
        std::cout << a.name << " peak at " << truth.cen << ": area error " << 100.0 * error
                  << " %, centre error " << fit.params[1] - truth.cen << " min\n";
        EXPECT_EQ(fit.model_type, a.label) << a.name;
        EXPECT_LT(std::abs(error), a.tolerance) << a.name << ' ' << truth.cen;
        EXPECT_LE(std::abs(fit.params[1] - truth.cen), 0.005) << a.name << ' ' << truth.cen;
        ASSERT_TRUE(fit.uncertainties.has_value());
        EXPECT_GT((*fit.uncertainties)[0], 0.0);
        // params[0] is the height, so its uncertainty must be positive and below 5 % of the true
        // height.
        EXPECT_LT((*fit.uncertainties)[0], 0.05 * truth.amp);
        EXPECT_FALSE(fit.curve_x.empty());
        EXPECT_EQ(fit.curve_x.size(), fit.curve_y.size());
    }
}

TEST(FitGaussiansAccuracy, LonePeakOnASlopingNoisyBaseline) {
    check_accuracy({"lone", {{100.0, 10.0, 0.05}}, 0.01, "Single-Gaussian"});
}

TEST(FitGaussiansAccuracy, TwoAndThreePeaksAtResolutionOne) {
    // Resolution (t2 - t1) / (2 (w1 + w2)) with w the 2-sigma width: 0.2 / (4 × 0.05) = 1.
    check_accuracy({"two", {{100.0, 10.0, 0.05}, {70.0, 10.2, 0.05}}, 0.03, "Multi-Gaussian"});
    check_accuracy({"three", {{100.0, 10.0, 0.05}, {70.0, 10.2, 0.05}, {85.0, 10.4, 0.05}}, 0.03,
                    "Multi-Gaussian"});
}

TEST(FitGaussiansAccuracy, SmallPeakOnTheTailOfALargeTailingPeak) {
    // A peak of S/N 60 1.1 min after one forty times its area whose tail (tau 0.15 min) still lifts
    // the valley between them. Fitted alone the small Gaussian took the tail under it (+6 %).
    const PeakShape small{60.0, 11.1, 0.1};
    auto c = testing::make_chromatogram(4000, 0.0, 0.005, {small}, 5.0, 0.5, 1.0);
    // A tailing peak at 10.0 with width 0.1 and tail constant 0.15.
    testing::add_tailing_peak(c, 40.0 * small.area(), 10.0, 0.1, 0.15);
    AnalyzerCore core({"trace"}, {}, model::PeakParameters{});
    const ConditionedTrace& trace = core.condition_trace(0, c.x, c.y);
    const auto clicked = core.nearest_peak(0, small.cen, 0.05);
    ASSERT_TRUE(clicked.has_value());
    const PeakFit fit = core.quantify_peak(0, *clicked);
    EXPECT_EQ(fit.model_type, "Single-Gaussian");
    EXPECT_NEAR(fit.area / small.area(), 1.0, 0.02);
    EXPECT_NEAR(fit.params[2], small.wid, 0.005);
    ASSERT_TRUE(fit.uncertainties.has_value());
    EXPECT_LT((*fit.uncertainties)[0], 0.05 * small.amp);
    // Only the two true peaks are detected: the tail adds none.
    EXPECT_EQ(trace.peaks().size(), 2U);
}

TEST(FitGaussiansAccuracy, TailingPeaksKeepTheirTails) {
    // Time constants of half to one and a half widths, S/N about 60 to 150: a Gaussian lost 2 to
    // 9 % of the area with the tail.
    for (const double tau_per_sigma : {0.5, 1.0, 1.5}) {
        constexpr double area = 10.0;
        constexpr double sigma = 0.1;
        auto c = testing::make_chromatogram(4000, 0.0, 0.005, {}, 5.0, 0.5, 0.2);
        testing::add_tailing_peak(c, area, 10.0, sigma, tau_per_sigma * sigma);
        AnalyzerCore core({"trace"}, {}, model::PeakParameters{});
        (void)core.condition_trace(0, c.x, c.y);
        // The click lands half a tail constant after the centre, toward the apex, which tailing
        // moves later.
        const auto clicked = core.nearest_peak(0, 10.0 + 0.5 * tau_per_sigma * sigma, 0.2);
        ASSERT_TRUE(clicked.has_value()) << tau_per_sigma;
        const PeakFit fit = core.quantify_peak(0, *clicked);
        EXPECT_EQ(fit.model_type, "Tailing-Gaussian") << tau_per_sigma;
        EXPECT_NEAR(fit.area / area, 1.0, 0.01) << tau_per_sigma;
        EXPECT_NEAR(fit.params[1], 10.0, 0.01) << tau_per_sigma;  // the centre, before the apex
        EXPECT_NEAR(fit.params[2], sigma, 0.01) << tau_per_sigma;
        ASSERT_TRUE(fit.uncertainties.has_value());
        EXPECT_LT((*fit.uncertainties)[2], 0.1 * sigma) << tau_per_sigma;
        // The drawn curve reaches down the tail.
        EXPECT_GT(fit.curve_x.back() - 10.0, 3.0 * sigma + tau_per_sigma * sigma) << tau_per_sigma;
    }
}

TEST(FitGaussians, CandidatesTooCloseToResolveFallBackToFewerComponents) {
    // A noise wiggle two samples from the apex collapses the two-component width bounds: that model
    // is skipped and the lone Gaussian measures the peak (the whole curve, tails included).
    const auto c = testing::make_chromatogram(2000, 0.0, 0.01, {{100.0, 10.0, 0.05}});
    // The selected apex at sample 1000 and a candidate only two samples, 0.02 min, later.
    const std::vector<std::size_t> peaks{1000, 1002};
    const PeakFit fit = fit_selected_peak(c.x, c.y, 1000, std::vector<std::size_t>{1002}, peaks,
                                      model::PeakParameters{});
    EXPECT_EQ(fit.model_type, "Single-Gaussian");
    // The trace has no noise, so the single Gaussian matches the true area to a millionth.
    EXPECT_NEAR(fit.area, (PeakShape{100.0, 10.0, 0.05}.area()), 1e-6 * fit.area);
}

TEST(FitGaussians, NoConvergedModelIsAnError) {
    const auto c = testing::make_chromatogram(2000, 0.0, 0.01, {{100.0, 10.0, 0.05}, {80.0, 10.3, 0.05}});
    model::PeakParameters settings;
    // Two iterations are too few for the two-peak model to converge, so no model is left and
    // FitNotConverged is thrown.
    settings.gaus_iterations = 2;
    const std::vector<std::size_t> peaks{1000, 1030};
    EXPECT_THROW((void)fit_selected_peak(c.x, c.y, 1000, std::vector<std::size_t>{1030}, peaks, settings),
                 FitNotConverged);
    settings.gaus_iterations = 4000;
    const PeakFit fit = fit_selected_peak(c.x, c.y, 1000, std::vector<std::size_t>{1030}, peaks, settings);
    EXPECT_EQ(fit.model_type, "Multi-Gaussian");
    EXPECT_NEAR(fit.params[1], 10.0, 1e-4);
    EXPECT_NEAR(fit.area, (PeakShape{100.0, 10.0, 0.05}.area()), 0.002 * fit.area);
}

TEST(FitGaussians, SelectedPeakMustBeADetectedPeak) {
    const auto c = testing::make_chromatogram(2000, 0.0, 0.01, {{100.0, 10.0, 0.05}});
    // Sample 1000 is not in the detected list {900}, so it is rejected with ValueError.
    EXPECT_THROW((void)fit_selected_peak(c.x, c.y, 1000, {}, std::vector<std::size_t>{900},
                                     model::PeakParameters{}),
                 ValueError);
}

}  // namespace
}  // namespace elutra::analysis
