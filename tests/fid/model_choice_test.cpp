#include "fid/model_choice.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <numbers>
#include <random>
#include <sstream>
#include <string>

#include "io/error.hpp"
#include "numeric/curve_models.hpp"
#include "numeric/peaks.hpp"
#include "numeric/random.hpp"
#include "numeric/simpson.hpp"
#include "engine_settings.hpp"

namespace elutra::fid {
namespace {

using numeric::individual_gaussian;
using numeric::skewed_gaussian;

const model::FidParameters settings = testing::engine_settings();

std::vector<double> axis(double first, double step, std::size_t count) {
    std::vector<double> x(count);
    for (std::size_t i = 0; i < count; ++i) x[i] = first + static_cast<double>(i) * step;
    return x;
}

std::size_t apex_of(const std::vector<double>& y) {
    return static_cast<std::size_t>(std::max_element(y.begin(), y.end()) - y.begin());
}

double infinity() { return std::numeric_limits<double>::infinity(); }

double gaussian_area(double amp, double wid) { return amp * wid * std::sqrt(2.0 * std::numbers::pi); }

void add_gaussian(std::vector<double>& y, const std::vector<double>& x, double amp, double cen, double wid) {
    const auto peak = individual_gaussian(x, amp, cen, wid);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] += peak[i];
}

TEST(FidModelChoice, SingleModeStillTriesTheSkewedModelAndKeepsTheBetterFit) {
    numeric::seed_random_generator(7);
    const auto x = axis(0.0, 0.002, 1001);
    const auto skewed = skewed_gaussian(x, 10.0, 1.0, 0.03, 4.0);
    const FitGaussiansResult a = fit_gaussians(x, skewed, apex_of(skewed), {}, settings, model::FitMode::single);
    EXPECT_EQ(a.model.name, "asymmetric");

    const auto plain = individual_gaussian(x, 10.0, 1.0, 0.03);
    const FitGaussiansResult b = fit_gaussians(x, plain, 500, {}, settings, model::FitMode::single);
    // Both fit a Gaussian exactly; the displayed curve spans cen ∓ 4.5 widths either way.
    EXPECT_NEAR(b.curve.x.front(), 1.0 - 4.5 * 0.03, 2e-4);
    EXPECT_NEAR(b.curve.x.back(), 1.0 + 4.5 * 0.03, 2e-4);
    EXPECT_NEAR(b.best_fit_area, gaussian_area(10.0, 0.03), 1e-3 * gaussian_area(10.0, 0.03));
    EXPECT_EQ(b.ensemble.size(), ensemble_size);
}

TEST(FidModelChoice, MultiFitGivesTheComponentCurveAndItsArea) {
    numeric::seed_random_generator(8);
    const auto x = axis(0.0, 0.002, 1501);
    std::vector<double> y = individual_gaussian(x, 10.0, 1.0, 0.02);
    add_gaussian(y, x, 5.0, 1.07, 0.02);
    const auto peaks = numeric::find_peaks(y, {.min_height = 0.5, .max_height = std::nullopt, .min_prominence = 0.1});
    ASSERT_EQ(peaks.size(), 2u);
    const FitGaussiansResult r =
        fit_gaussians(x, y, peaks.positions[1], std::vector<std::size_t>{peaks.positions[0]}, settings,
                      model::FitMode::multi);
    EXPECT_EQ(r.model.name, "multi");
    EXPECT_NEAR(r.best_fit_area, gaussian_area(5.0, 0.02), 0.01 * gaussian_area(5.0, 0.02));
    const double top = r.curve.x[apex_of(r.curve.y)];
    EXPECT_NEAR(top, 1.07, 2e-4);
    for (const double area : r.ensemble) EXPECT_TRUE(std::isfinite(area));
}

// Clean pairs of Gaussians on which the several-Gaussian fit once went wrong: its first step threw a
// width onto the lower bound of 0, where the component vanished (a false minimum, or a point without a
// Jacobian that failed the whole peak). Both labels must come out exact.
TEST(FidModelChoice, CleanOverlappingPairsAreDeconvolvedExactly) {
    struct Case {
        double step, width, separation, second_amp;
        long smoothing_window;
        double sensitivity;
    };
    const Case cases[] = {
        {0.005, 0.02, 0.08, 60.0, 35, 0.01},   // false minimum: first area 1.61 × true
        {0.005, 0.02, 0.08, 100.0, 5, 0.001},  // false minimum: 2.18 ×
        {0.002, 0.02, 0.12, 60.0, 35, 0.01},   // failed: no Jacobian where the step landed
        {0.005, 0.01, 0.04, 60.0, 5, 0.001},   // failed
        {0.001, 0.04, 0.12, 60.0, 9, 0.01},
    };
    numeric::seed_random_generator(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << "step " << c.step << ", width " << c.width << ", separation " << c.separation);
        const auto x = axis(9.0, c.step, static_cast<std::size_t>(std::lround(2.5 / c.step)) + 1);
        std::vector<double> y = individual_gaussian(x, 100.0, 10.0, c.width);
        add_gaussian(y, x, c.second_amp, 10.0 + c.separation, c.width);
        const auto peaks = numeric::find_peaks(y, {.min_height = 1.0, .max_height = std::nullopt, .min_prominence = 1.0});
        ASSERT_EQ(peaks.size(), 2u);
        const model::FidParameters pair_settings = testing::engine_settings(c.smoothing_window, c.sensitivity);
        const double amps[] = {100.0, c.second_amp};
        for (std::size_t k = 0; k < 2; ++k) {
            const FitGaussiansResult r = fit_gaussians(x, y, peaks.positions[k],
                                                       std::vector<std::size_t>{peaks.positions[1 - k]}, pair_settings,
                                                       model::FitMode::both);
            EXPECT_EQ(r.model.name, "multi");
            EXPECT_NEAR(r.best_fit_area, gaussian_area(amps[k], c.width), 1e-3 * gaussian_area(amps[k], c.width));
        }
    }
}

// A skewed fit started at alpha = 0 on a symmetric peak can stay at alpha ≈ 0, where its alpha and
// centre directions coincide and its covariance is huge. Chosen because it fitted the noise a hair
// better, it scattered the ensemble far from the peak (median under 1 % of the best-fit area).
TEST(FidModelChoice, SymmetricPeaksKeepTheirEnsembleAroundTheBestFit) {
    std::mt19937 generator(3);
    std::normal_distribution<double> noise(0.0, 0.02);
    const auto x = axis(4.5, 1.0 / 1200.0, 4801);
    std::vector<double> y(x.size(), 0.0);
    const double centres[] = {5.0, 6.0, 7.0, 8.0}, heights[] = {100.0, 80.0, 60.0, 90.0};
    for (std::size_t k = 0; k < 4; ++k) add_gaussian(y, x, heights[k], centres[k], 0.02);
    for (double& v : y) v += noise(generator);
    numeric::seed_random_generator(1);
    const model::FidParameters symmetric_settings = testing::engine_settings(9);
    for (std::size_t k = 0; k < 4; ++k) {
        const auto apex = static_cast<std::size_t>(std::lround((centres[k] - 4.5) * 1200.0));
        const FitGaussiansResult r =
            fit_gaussians(x, y, apex, std::vector<std::size_t>{apex}, symmetric_settings, model::FitMode::single);
        std::vector<double> sorted = r.ensemble;
        std::sort(sorted.begin(), sorted.end());
        const double median = 0.5 * (sorted[49] + sorted[50]);
        EXPECT_NEAR(median / r.best_fit_area, 1.0, 0.01) << "peak at " << centres[k] << ", model " << r.model.name;
        EXPECT_NEAR(r.best_fit_area, gaussian_area(heights[k], 0.02), 0.01 * gaussian_area(heights[k], 0.02));
    }
}

// In mode multi the stand-in for a skewed fit that stayed at alpha ≈ 0 is the plain Gaussian: a
// multi-Gaussian fit with a component on the noise once won with many times its error.
TEST(FidModelChoice, MultiModeFallsBackToThePlainGaussianNotTheWorstFit) {
    std::mt19937 generator(3);
    std::normal_distribution<double> noise(0.0, 0.02);
    const auto x = axis(4.5, 1.0 / 1200.0, 2401);
    std::vector<double> y(x.size(), 0.0);
    add_gaussian(y, x, 100.0, 5.0, 0.02);
    for (double& v : y) v += noise(generator);
    numeric::seed_random_generator(1);
    const model::FidParameters symmetric_settings = testing::engine_settings(9);
    const std::size_t apex = 600;
    std::ostringstream out;
    const FitCandidate chosen =
        choose_gaussian_model(x, y, apex, std::vector<std::size_t>{apex}, symmetric_settings, model::FitMode::multi,
                              out);
    const bool unskewed = chosen.name == "asymmetric" && std::abs(chosen.params[3]) < 1e-3;
    EXPECT_FALSE(unskewed);
    const FitCandidate single = *_fit_single_gaussian(x, y, apex, symmetric_settings, infinity(), out);
    EXPECT_LE(chosen.error, single.error * (1.0 + 1e-9)) << chosen.name;
    const FitGaussiansResult r = integrate_gaussian_model(chosen, x, apex, symmetric_settings);
    EXPECT_NEAR(r.best_fit_area, gaussian_area(100.0, 0.02), 0.01 * gaussian_area(100.0, 0.02)) << chosen.name;
}

// A Gaussian with an exponential tail (amp 10, wid 0.03 min) and a little noise (S/N 2000).
std::vector<double> tailed_peak(const std::vector<double>& x, double tau, unsigned seed) {
    std::mt19937 generator(seed);
    std::normal_distribution<double> noise(0.0, 0.005);
    std::vector<double> y;
    for (const double t : x) y.push_back(numeric::tailing_gaussian(t, 10.0, 1.0, 0.03, tau) + noise(generator));
    return y;
}

// The skewed Gaussian cannot follow an exponential tail and comes out short by more than a percent
// at tau/wid 1 to 1.4; the tailed model keeps the whole area, and its drawn areas stay close around it.
TEST(FidModelChoice, TailedPeaksKeepTheirTailWhereTheSkewedModelLosesIt) {
    const auto x = axis(0.0, 0.002, 1001);
    const double truth = gaussian_area(10.0, 0.03);
    for (const double ratio : {1.0, 1.2, 1.4}) {
        SCOPED_TRACE("tau/wid " + std::to_string(ratio));
        numeric::seed_random_generator(5);
        const auto y = tailed_peak(x, ratio * 0.03, 11);
        const std::size_t apex = apex_of(y);
        std::ostringstream out;
        const FitGaussiansResult r = fit_gaussians(x, y, apex, {}, settings, model::FitMode::both, out);
        EXPECT_EQ(r.model.name, "tailed");
        EXPECT_NEAR(r.best_fit_area / truth, 1.0, 0.005);
        ASSERT_EQ(r.ensemble.size(), ensemble_size);
        std::vector<double> sorted = r.ensemble;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_NEAR(0.5 * (sorted[49] + sorted[50]) / r.best_fit_area, 1.0, 0.005);
        EXPECT_GT(sorted.back(), sorted.front()) << "the fit's uncertainty must spread the drawn areas";
        // The displayed curve carries the tail well past the apex.
        EXPECT_GT(r.curve.x.back(), 1.0 + 5.0 * ratio * 0.03);

        const FitCandidate skewed = *_fit_asymmetric_gaussian(x, y, apex, settings, infinity());
        const double skewed_area = integrate_gaussian_model(skewed, x, apex, settings).best_fit_area;
        EXPECT_LT(skewed_area / truth, 0.99);
    }
}

// With one parameter more than a Gaussian the tailed model also fits noise a little better; a
// peak without a tail must keep the model it had.
TEST(FidModelChoice, UntailedPeaksKeepTheirModels) {
    const auto x = axis(0.0, 0.002, 1001);
    for (const unsigned seed : {1u, 2u, 3u, 4u, 5u, 6u}) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::mt19937 generator(seed);
        std::normal_distribution<double> noise(0.0, 0.05);
        std::vector<double> y = individual_gaussian(x, 10.0, 1.0, 0.03);
        for (double& v : y) v += noise(generator);
        std::ostringstream out;
        const FitCandidate chosen = choose_gaussian_model(x, y, apex_of(y), {}, settings, model::FitMode::both, out);
        EXPECT_NE(chosen.name, "tailed");
    }
    const auto skewed = skewed_gaussian(x, 10.0, 1.0, 0.03, 4.0);
    std::ostringstream out;
    EXPECT_EQ(choose_gaussian_model(x, skewed, apex_of(skewed), {}, settings, model::FitMode::both, out).name,
              "asymmetric");
}

TEST(FidAreas, ZeroCovarianceGivesAHundredEqualAreas) {
    const Eigen::MatrixXd zero = Eigen::MatrixXd::Zero(4, 4);
    const std::vector<double> window = axis(0.0, 0.002, 1001);
    const std::vector<double> single{10.0, 1.0, 0.03, 1.5};
    const auto [best, ensemble] =
        peak_area_distribution(single, zero, std::nullopt, {}, window, 500, false, settings);
    ASSERT_EQ(ensemble.size(), 100u);
    for (const double area : ensemble) EXPECT_EQ(area, best);
    EXPECT_NEAR(best, gaussian_area(10.0, 0.03), 1e-3 * best);

    const std::vector<double> multi{3.0, 0.9, 0.02, 10.0, 1.0, 0.03};
    const std::vector<double> shown = axis(0.9, 0.0001, 2001);
    const auto [best_multi, members] =
        peak_area_distribution(multi, Eigen::MatrixXd::Zero(6, 6), 1, shown, window, 500, true, settings);
    for (const double area : members) EXPECT_EQ(area, best_multi);
    EXPECT_NEAR(best_multi, gaussian_area(10.0, 0.03), 1e-3 * best_multi);
}

TEST(FidAreas, EnsembleSpreadsWithTheCovarianceButKeepsTheSkew) {
    numeric::seed_random_generator(3);
    Eigen::MatrixXd cov = Eigen::MatrixXd::Zero(4, 4);
    cov(0, 0) = 0.04;  // amplitude sd 0.2 of 10: 2 % spread
    cov(3, 3) = 100.0; // ignored: alpha is never drawn
    const std::vector<double> window = axis(0.0, 0.002, 1001);
    const auto [best, ensemble] =
        peak_area_distribution(std::vector<double>{10.0, 1.0, 0.03, 2.0}, cov, std::nullopt, {}, window, 500, false, settings);
    double sum = 0, sum2 = 0;
    for (const double a : ensemble) sum += a, sum2 += a * a;
    const double mean = sum / 100, sd = std::sqrt((sum2 - 100 * mean * mean) / 99);
    EXPECT_NEAR(sd / best, 0.02, 0.006);
    EXPECT_NEAR(mean / best, 1.0, 0.01);
}

TEST(FidAreas, ClampedSegmentCases) {
    const std::vector<double> t{0, 1, 2, 3, 4}, v{0, 1, 2, 1, 0};
    struct Case {
        long left, right;
        std::optional<std::pair<double, double>> span;  // first and last time of the segment
    };
    const Case cases[] = {
        {1, 3, std::pair{0.0, 4.0}},  // widened by one on each side
        {2, 2, std::pair{1.0, 3.0}},
        {-5, 10, std::pair{0.0, 4.0}},  // outside the curve: clamped
        {3, 1, std::nullopt},           // crossed: nothing to integrate
        {7, 9, std::nullopt},
    };
    for (const auto& c : cases) {
        const auto segment = _clamped_segment(t, v, c.left, c.right);
        ASSERT_EQ(segment.has_value(), c.span.has_value()) << c.left << " " << c.right;
        if (segment) {
            EXPECT_EQ(segment->x.front(), c.span->first);
            EXPECT_EQ(segment->x.back(), c.span->second);
            EXPECT_EQ(segment->x.size(), segment->y.size());
        }
    }
}

TEST(FidAreas, TooFewPositiveDrawsFailWithTheDrawingMessage) {
    Eigen::MatrixXd cov = Eigen::MatrixXd::Identity(3, 3) * 1e-6;
    cov(0, 0) = 1e-4;
    const Eigen::Vector3d mean(-1.0, 1.0, 0.02);  // amplitude 100 sd below zero
    try {
        draw_positive_mvnorm(mean, cov, 100);
        FAIL() << "no error";
    } catch (const Error& e) {
        EXPECT_STREQ(e.what(), "Could only draw 0 valid samples after 10000 attempts (needed 100).");
    }
    const std::vector<double> window = axis(0.0, 0.002, 1001);
    Eigen::MatrixXd infinite = Eigen::MatrixXd::Constant(3, 3, INFINITY);
    EXPECT_THROW(peak_area_distribution(std::vector<double>{1.0, 1.0, 0.02}, infinite, std::nullopt, {}, window, 500,
                                        false, settings),
                 ValueError);
}

TEST(FidAreas, CurvesTooShortToSmoothAreIntegratedWhole) {
    // A drawn width can be so narrow that the curve has only a few samples; the peak must still
    // get an area rather than fail in the boundary smoother.
    const model::FidParameters settings = testing::engine_settings();
    for (const std::size_t samples : {2u, 4u, 5u, 6u}) {
        Curve curve;
        for (std::size_t i = 0; i < samples; ++i) {
            curve.x.push_back(10.0 + 0.001 * static_cast<double>(i));
            curve.y.push_back(1.0 + static_cast<double>(i % 2));
        }
        const double whole = numeric::simpson(curve.y, curve.x);
        EXPECT_NEAR(curve_area(curve, 10.0, settings), whole, 1e-12) << samples << " samples";
    }
}

}  // namespace
}  // namespace elutra::fid
