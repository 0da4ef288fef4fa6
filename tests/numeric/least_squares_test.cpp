/*
 * Tests curve_fit and its helpers against reference values from text tables: fitted parameters,
 * cost and covariance for each method and bound setting, then rules the solver is held to, such as
 * checking input before any model call, counting each model call, stopping at the evaluation cap
 * and ending a drifting fit by tolerance. Several tests replace a model's evaluate callback with a
 * lambda that counts or records each call and then forwards to a copy of the original.
 * gram_matrix, fit_covariance, standard_uncertainties and parse_fit_method are checked directly on
 * small hand-built inputs.
 */
#include "numeric/least_squares.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "io/error.hpp"
#include "numeric/curve_models.hpp"
#include "numeric/trust_region.hpp"
#include "reference_table.hpp"

namespace elutra::numeric {
namespace {

// Expected value of every covariance entry and uncertainty when the covariance cannot be
// determined.
constexpr double infinity = std::numeric_limits<double>::infinity();

// Rebuilds a row-major square matrix from a flat table row; the side is the rounded square root of
// the length, so a row of 9 values becomes a 3×3 matrix.
Eigen::MatrixXd square(const std::vector<double>& values) {
    const auto n = static_cast<Eigen::Index>(std::lround(std::sqrt(values.size())));
    Eigen::MatrixXd out(n, n);
    for (Eigen::Index i = 0; i < n; ++i)
        for (Eigen::Index j = 0; j < n; ++j) out(i, j) = values[static_cast<std::size_t>(i * n + j)];
    return out;
}

// One reference problem: name prefixes its table rows, and bounded says whether the _lower and
// _upper rows are passed as bounds.
struct FitCase {
    const char* name;
    FitMethod method;
    bool bounded;
};

class FitReference : public ::testing::TestWithParam<FitCase> {};

// The same noisy one- and three-Gaussian problems fitted by scipy's curve_fit with an analytic
// Jacobian: parameters to 1e-6 relative, covariance to 1e-4 relative (it depends on the Jacobian at
// the end point, which both solvers reach only to their tolerances).
TEST_P(FitReference, AgreesWithScipy) {
    // ReferenceTable throws std::runtime_error for a missing file or row, which gtest reports as a
    // failed test.
    const testing::ReferenceTable table("fits.txt");
    const std::string name = GetParam().name;
    FitOptions options{.method = GetParam().method};
    if (GetParam().bounded) {
        options.lower = table[name + "_lower"];
        options.upper = table[name + "_upper"];
    }
    const std::vector<double>& start = table[name + "_start"];
    // Three parameters per Gaussian, so a start row of 9 values fits three components.
    const FitResult fit = curve_fit(multi_gaussian_model(start.size() / 3), table[name + "_x"], table[name + "_y"],
                                    start, options);
    const std::vector<double>& expected = table[name + "_parameters"];
    ASSERT_EQ(fit.parameters.size(), expected.size());
    for (std::size_t j = 0; j < expected.size(); ++j)
        EXPECT_NEAR(fit.parameters[j], expected[j], 1e-6 * std::abs(expected[j])) << "parameter " << j;
    // The cost row holds a single value, the reference sum of squares.
    EXPECT_NEAR(fit.sum_of_squares, table[name + "_cost"][0], 1e-9 * table[name + "_cost"][0]);
    const Eigen::MatrixXd covariance = square(table[name + "_covariance"]);
    for (Eigen::Index i = 0; i < covariance.rows(); ++i)
        for (Eigen::Index j = 0; j < covariance.cols(); ++j)
            EXPECT_NEAR(fit.covariance(i, j), covariance(i, j),
                        1e-4 * std::sqrt(covariance(i, i) * covariance(j, j)));
    // An uncertainty is the square root of its diagonal variance.
    EXPECT_NEAR(fit.uncertainties[1], std::sqrt(covariance(1, 1)), 1e-4 * std::sqrt(covariance(1, 1)));
    // The RMS error is sqrt(sum_of_squares / number of samples): a sum of 0.5 over 50 samples
    // gives 0.1.
    EXPECT_NEAR(fit.rms_error, std::sqrt(fit.sum_of_squares / static_cast<double>(fit.fitted.size())), 1e-12);
}

// single_lm runs without bounds because lm with bounds is rejected (see the bounded_lm case
// below).
INSTANTIATE_TEST_SUITE_P(Problems, FitReference,
                         ::testing::Values(FitCase{"single_trf", FitMethod::trf, true},
                                           FitCase{"single_dogbox", FitMethod::dogbox, true},
                                           FitCase{"single_lm", FitMethod::lm, false},
                                           FitCase{"single_active", FitMethod::trf, true},
                                           FitCase{"triple_trf", FitMethod::trf, true},
                                           FitCase{"triple_dogbox", FitMethod::dogbox, true}),
                         [](const auto& info) { return std::string(info.param.name); });

// Two components under one hump: the optimum is poorly determined, so the two solvers may end in
// different local optima. Elutra's must not be worse than scipy's.
TEST(CurveFit, IllPosedProblemEndsNoWorseThanScipy) {
    const testing::ReferenceTable table("fits.txt");
    // No method given, so the default is used, with bounds from the table.
    const FitResult fit = curve_fit(multi_gaussian_model(2), table["ill_posed_trf_x"], table["ill_posed_trf_y"],
                                    table["ill_posed_trf_start"],
                                    {.lower = table["ill_posed_trf_lower"], .upper = table["ill_posed_trf_upper"]});
    const double scipy_cost = table["ill_posed_trf_cost"][0];
    // Both costs are recorded in the test output so the two optima can be compared when the check
    // passes or fails.
    RecordProperty("elutra_sum_of_squares", std::to_string(fit.sum_of_squares));
    RecordProperty("scipy_sum_of_squares", std::to_string(scipy_cost));
    // A relative slack of 1e-9 allows for rounding when both solvers end at the same optimum.
    EXPECT_LE(fit.sum_of_squares, scipy_cost * (1.0 + 1e-9));
}

TEST(CurveFit, ActiveBoundHoldsTheParameterOnTheBoundWithBothBoundedMethods) {
    const testing::ReferenceTable table("fits.txt");
    const std::vector<double>& expected = table["single_active_parameters"];
    // The same bounded problem with each solver that accepts bounds.
    for (const FitMethod method : {FitMethod::trf, FitMethod::dogbox}) {
        const FitResult fit = curve_fit(gaussian_model(), table["single_active_x"], table["single_active_y"],
                                        table["single_active_start"],
                                        {.method = method, .lower = table["single_active_lower"],
                                         .upper = table["single_active_upper"]});
        // Exact equality: the parameter held on its bound must come back as that value itself, not
        // as a number within rounding of it.
        EXPECT_DOUBLE_EQ(fit.parameters[1], 10.0);
        for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(fit.parameters[j], expected[j], 1e-6 * expected[j]);
    }
}

TEST(CurveFit, RejectsBadBoundsAndStartsBeforeEvaluating) {
    int evaluations = 0;
    CurveModel model = gaussian_model();
    // The original callback is copied out first; the lambda captures by reference, so calling
    // model.evaluate inside it would call the lambda again.
    const CurveModel::Evaluate inner = model.evaluate;
    model.evaluate = [&](auto x, auto p, auto values, double* jacobian) {
        ++evaluations;
        inner(x, p, values, jacobian);
    };
    const std::vector<double> x{0, 1, 2, 3, 4};
    const std::vector<double> y{0, 1, 2, 1, 0};
    const std::vector<double> start{2, 2, 1};
    // Lower equals upper for the second parameter.
    const FitOptions equal_bounds{.lower = {0, 2, 1}, .upper = {5, 2, 2}};
    // The start width 1 lies below the lower bound 1.5.
    const FitOptions start_outside{.lower = {0, 0, 1.5}, .upper = {5, 4, 2}};
    // lm combined with bounds.
    const FitOptions bounded_lm{.method = FitMethod::lm, .lower = {0, 0, 0}, .upper = {5, 4, 2}};
    // Two bounds each for a three-parameter model.
    const FitOptions wrong_size{.lower = {0, 0}, .upper = {5, 4}};
    for (const FitOptions& options : {equal_bounds, start_outside, bounded_lm, wrong_size})
        EXPECT_THROW(curve_fit(model, x, y, start, options), ValueError);
    // A NaN among the observations.
    EXPECT_THROW(curve_fit(model, x, std::vector<double>{0, 1, std::nan(""), 1, 0}, start), ValueError);
    // Only two start values for three parameters.
    EXPECT_THROW(curve_fit(model, x, y, std::vector<double>{2, 2}), ValueError);
    // Fewer observations than x values.
    EXPECT_THROW(curve_fit(model, x, std::vector<double>{0, 1}, start), ValueError);
    // Each rejection above must come before the model is called even once.
    EXPECT_EQ(evaluations, 0);
    // A start value on its bound is allowed.
    EXPECT_NO_THROW(curve_fit(model, x, y, start, {.lower = {0, 2, 0.1}, .upper = {5, 3, 2}}));
}

TEST(CurveFit, EvaluationCapRaisesNotConvergedAndIsCountedExactly) {
    const testing::ReferenceTable table("fits.txt");
    int model_calls = 0;
    CurveModel model = multi_gaussian_model(3);
    const CurveModel::Evaluate inner = model.evaluate;
    model.evaluate = [&](auto x, auto p, auto values, double* jacobian) {
        ++model_calls;
        inner(x, p, values, jacobian);
    };
    // A cap of three evaluations on a nine-parameter problem.
    const FitOptions options{.lower = table["triple_trf_lower"], .upper = table["triple_trf_upper"], .max_evaluations = 3};
    try {
        curve_fit(model, table["triple_trf_x"], table["triple_trf_y"], table["triple_trf_start"], options);
        FAIL() << "three evaluations cannot fit three Gaussians";
    } catch (const FitNotConverged& error) {
        // The message text is compared exactly.
        EXPECT_STREQ(error.what(), "Optimal parameters not found: The maximum number of function evaluations is exceeded.");
    }
    // The start and two trial points; Jacobians at those points are not evaluated again.
    EXPECT_EQ(model_calls, 3);

    // The same problem with a cap of 200 must succeed and report a count above the old cap of 3
    // and no more than the new one.
    FitOptions enough = options;
    enough.max_evaluations = 200;
    const FitResult fit = curve_fit(model, table["triple_trf_x"], table["triple_trf_y"], table["triple_trf_start"], enough);
    EXPECT_LE(fit.evaluations, 200U);
    EXPECT_GT(fit.evaluations, 3U);
}

// Every model call is a counted evaluation at a point never evaluated before: the Jacobian comes
// with the values, and accepted points are not evaluated again.
TEST(CurveFit, EvaluatesEachPointOnceAndCountsEveryCall) {
    const testing::ReferenceTable table("fits.txt");
    std::vector<std::vector<double>> points;
    CurveModel model = multi_gaussian_model(3);
    const CurveModel::Evaluate inner = model.evaluate;
    // Records each parameter vector the model is asked about.
    model.evaluate = [&](auto x, auto p, auto values, double* jacobian) {
        points.emplace_back(p.begin(), p.end());
        inner(x, p, values, jacobian);
    };
    for (const FitMethod method : {FitMethod::trf, FitMethod::dogbox}) {
        // Cleared so each method's calls are checked on their own.
        points.clear();
        const FitResult fit = curve_fit(model, table["triple_trf_x"], table["triple_trf_y"], table["triple_trf_start"],
                                        {.method = method, .lower = table["triple_trf_lower"],
                                         .upper = table["triple_trf_upper"], .max_evaluations = 200});
        // Every model call must be counted in fit.evaluations.
        EXPECT_EQ(points.size(), fit.evaluations);
        // Sorting puts equal points next to each other, so adjacent_find finds any repeated point.
        std::sort(points.begin(), points.end());
        EXPECT_EQ(std::adjacent_find(points.begin(), points.end()), points.end()) << "a point was evaluated twice";
    }
}

// JᵀJ over the rows where both columns can be non-zero equals the full product, for columns that
// are disjoint, overlapping, nested, empty or full.
TEST(GramMatrix, SkippingZeroRowsGivesTheFullProduct) {
    // Columns by rows: 0 on rows 0–11, 1 on rows 8–24, 2 on rows 30–39, 3 empty, 4 on all 40 rows.
    Eigen::MatrixXd jacobian = Eigen::MatrixXd::Zero(40, 5);
    for (Eigen::Index i = 0; i < 40; ++i) {
        const double t = static_cast<double>(i);
        if (i < 12) jacobian(i, 0) = 1.0 + 0.1 * t;
        if (i >= 8 && i < 25) jacobian(i, 1) = std::sin(t);
        if (i >= 30) jacobian(i, 2) = -t;
        jacobian(i, 4) = 0.5 - 0.01 * t;
    }
    // Column 1 now has a zero in the middle of rows 8–24, and the result must still match the full
    // product.
    jacobian(17, 1) = 0.0;  // a zero inside a column's support
    const Eigen::MatrixXd expected = jacobian.transpose() * jacobian;
    const Eigen::MatrixXd gram = gram_matrix(jacobian);
    EXPECT_LT((gram - expected).cwiseAbs().maxCoeff(), 1e-12 * expected.cwiseAbs().maxCoeff());
    // Columns 0 and 2 share no row (0–11 and 30–39), so their entry must be exactly zero.
    EXPECT_EQ(gram(0, 2), 0.0);
    // An all-zero column gives an exactly zero column in the Gram matrix.
    EXPECT_EQ(gram.col(3), Eigen::VectorXd::Zero(5));
}

// On this window one Gaussian, started from a peak with a wide width, drifts towards an optimum at
// infinity: the cost keeps falling by ever smaller amounts. The fit must end by the function
// tolerance, as the reference solvers do, instead of running into the evaluation cap twice, which
// failed the neighbourhood search and so every label of the sample.
TEST(CurveFit, AFitDriftingTowardsAnOptimumAtInfinityEndsByTheFunctionTolerance) {
    const testing::ReferenceTable table("drifting_window.txt");
    const std::vector<double> y = table["drift_y"];
    std::vector<double> x(y.size());
    // Samples start at 3.47 with a step of 16/1200, so sample 1200 would be at 19.47.
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = 3.47 + static_cast<double>(i) * 16.0 / 1200.0;
    const std::vector<double> start{95.792, 8.85917, 0.78633};
    // Unbounded lm with a cap far above what a fit ending by tolerance needs.
    const FitResult fit = curve_fit(gaussian_model(), x, y, start, {.method = FitMethod::lm, .max_evaluations = 4000});
    EXPECT_LT(fit.evaluations, 4000U);
    EXPECT_GT(fit.parameters[2], 10.0);  // a nonsense Gaussian far wider than the window, as expected
}

TEST(CurveFit, NoMoreSamplesThanParametersGivesInfiniteCovariance) {
    // Three samples for three parameters leave no degrees of freedom, so no variance can be
    // estimated.
    const std::vector<double> x{9.9, 10.0, 10.1};
    const std::vector<double> y{0.6, 1.0, 0.6};
    const FitResult fit = curve_fit(gaussian_model(), x, y, std::vector<double>{1.0, 10.0, 0.1},
                                    {.lower = {0, 9, 0.01}, .upper = {10, 11, 1}});
    EXPECT_NEAR(fit.parameters[1], 10.0, 1e-9);
    EXPECT_TRUE((fit.covariance.array() == infinity).all());
    for (const double u : fit.uncertainties) EXPECT_EQ(u, infinity);
}

TEST(CurveFit, ForwardDifferencesReachTheAnalyticSolution) {
    const testing::ReferenceTable table("fits.txt");
    CurveModel numeric = gaussian_model();
    // Without a Jacobian the fit has to use forward differences on the same model.
    numeric.has_jacobian = false;
    const FitOptions options{.lower = table["single_trf_lower"], .upper = table["single_trf_upper"]};
    const FitResult fit = curve_fit(numeric, table["single_trf_x"], table["single_trf_y"], table["single_trf_start"], options);
    const std::vector<double>& expected = table["single_trf_parameters"];
    for (std::size_t j = 0; j < 3; ++j) EXPECT_NEAR(fit.parameters[j], expected[j], 1e-6 * std::abs(expected[j]));
}

TEST(CurveFit, WithoutCovarianceTheFitIsTheSameAndLeavesItEmpty) {
    const testing::ReferenceTable table("fits.txt");
    FitOptions options{.lower = table["single_trf_lower"], .upper = table["single_trf_upper"]};
    const FitResult full = curve_fit(gaussian_model(), table["single_trf_x"], table["single_trf_y"], table["single_trf_start"], options);
    // Only the covariance is turned off; the fit path and evaluation count must not change.
    options.with_covariance = false;
    const FitResult bare = curve_fit(gaussian_model(), table["single_trf_x"], table["single_trf_y"], table["single_trf_start"], options);
    EXPECT_EQ(bare.parameters, full.parameters);
    EXPECT_EQ(bare.fitted, full.fitted);
    EXPECT_EQ(bare.evaluations, full.evaluations);
    EXPECT_EQ(bare.covariance.size(), 0);
    EXPECT_TRUE(bare.uncertainties.empty());
    EXPECT_EQ(full.covariance.rows(), 3);
}

TEST(FitCovariance, DiscardsSingularDirectionsLikeScipy) {
    const testing::ReferenceTable table("fits.txt");
    const std::vector<double>& values = table["rank_deficient_jacobian"];
    Eigen::MatrixXd jacobian(12, 4);
    for (Eigen::Index i = 0; i < 12; ++i)
        for (Eigen::Index j = 0; j < 4; ++j) jacobian(i, j) = values[static_cast<std::size_t>(i * 4 + j)];
    const Eigen::MatrixXd expected = square(table["rank_deficient_covariance"]);
    // A rank-deficient 12×4 Jacobian must give the table's covariance to 1e-10 of its largest
    // entry.
    EXPECT_LT((fit_covariance(jacobian, 3.5) - expected).cwiseAbs().maxCoeff(), 1e-10 * expected.cwiseAbs().maxCoeff());
    Eigen::MatrixXd undefined = jacobian;
    // A single NaN entry makes the whole covariance infinite.
    undefined(2, 2) = std::nan("");
    EXPECT_TRUE((fit_covariance(undefined, 3.5).array() == infinity).all());
}

TEST(FitCovariance, UncertaintiesReadNegativeVariancesAsZero) {
    Eigen::MatrixXd covariance(3, 3);
    // Diagonal 4, -1e-20 and infinity are expected to give uncertainties 2, 0 and infinity.
    covariance << 4.0, 0.0, 0.0, 0.0, -1e-20, 0.0, 0.0, 0.0, infinity;
    EXPECT_EQ(standard_uncertainties(covariance), (std::vector<double>{2.0, 0.0, infinity}));
}

TEST(FitMethodNames, ParseTheThreeMethods) {
    EXPECT_EQ(parse_fit_method("trf"), FitMethod::trf);
    EXPECT_EQ(parse_fit_method("dogbox"), FitMethod::dogbox);
    EXPECT_EQ(parse_fit_method("lm"), FitMethod::lm);
    // Names are case-sensitive.
    EXPECT_THROW(parse_fit_method("TRF"), ValueError);
}

}  // namespace
}  // namespace elutra::numeric
