/*
 * Checks the numeric baseline tools. The penalized least-squares solver is compared with a dense
 * Eigen solve. pseudo_inverse, truncated_svd, modified_polynomial_baseline and
 * std_distribution_mask are compared with stored numpy references, which ReferenceTable loads by
 * file and key as vectors of doubles. Each tool's handling of empty, short and non-finite input is
 * also checked.
 */
#include <cmath>

#include <Eigen/Dense>
#include <gtest/gtest.h>

#include "io/error.hpp"
#include "numeric/linear_algebra.hpp"
#include "numeric/penalized_least_squares.hpp"
#include "numeric/polynomial_baseline.hpp"
#include "numeric/std_distribution.hpp"
#include "reference_table.hpp"

namespace elutra::numeric {
namespace {

// Fills the matrix row by row: entry i * cols + j goes to (i, j), so values must hold rows * cols
// numbers.
Eigen::MatrixXd matrix_from(const std::vector<double>& values, Eigen::Index rows, Eigen::Index cols) {
    Eigen::MatrixXd out(rows, cols);
    for (Eigen::Index i = 0; i < rows; ++i)
        for (Eigen::Index j = 0; j < cols; ++j) out(i, j) = values[static_cast<std::size_t>(i * cols + j)];
    return out;
}

// The solve eliminates from both ends toward a middle pair, so sizes of either parity and the
// smallest systems (where the pair touches the ends) are each checked against a dense solve.
TEST(PenalizedLeastSquares, AgreesWithADenseSolveAcrossSizesAndRepeatedWeights) {
    const double lam = 250.0;
    for (const std::size_t n : {3u, 4u, 5u, 6u, 7u, 40u, 41u}) {
        // The dense second-difference operator is (n - 2) by n; for n = 4 its rows are [1, -2, 1,
        // 0] and [0, 1, -2, 1].
        Eigen::MatrixXd d = Eigen::MatrixXd::Zero(static_cast<Eigen::Index>(n - 2), static_cast<Eigen::Index>(n));
        for (std::size_t r = 0; r + 2 < n; ++r) d.row(static_cast<Eigen::Index>(r)).segment(static_cast<Eigen::Index>(r), 3) << 1, -2, 1;
        std::vector<double> y(n);
        for (std::size_t i = 0; i < n; ++i) y[i] = std::sin(0.3 * static_cast<double>(i)) + 0.05 * static_cast<double>(i);

        PenalizedLeastSquares solver(n, lam);
        std::vector<double> b(n);
        // The pattern is prepared once; every solve with new weights must still be right.
        for (const double low : {1.0, 0.01, 1e-6}) {
            std::vector<double> w(n);
            // Every third sample gets the low weight and the others get 1 - low / 2; for low =
            // 0.01 that gives 0.01, 0.995, 0.995, 0.01 and so on.
            for (std::size_t i = 0; i < n; ++i) w[i] = i % 3 == 0 ? low : 1.0 - low / 2.0;
            const Eigen::VectorXd wv = Eigen::Map<const Eigen::VectorXd>(w.data(), static_cast<Eigen::Index>(n));
            const Eigen::VectorXd yv = Eigen::Map<const Eigen::VectorXd>(y.data(), static_cast<Eigen::Index>(n));
            // The reference solves (W + lam DᵀD) b = W y with Eigen's LDLT.
            const Eigen::MatrixXd system = Eigen::MatrixXd(wv.asDiagonal()) + lam * d.transpose() * d;
            const Eigen::VectorXd expected = system.ldlt().solve(wv.cwiseProduct(yv));
            solver.solve(w, y, b);
            // The overload that returns a vector must give exactly the same result as the one that
            // writes into b.
            EXPECT_EQ(solver.solve(w, y), b) << "n " << n;
            for (std::size_t i = 0; i < n; ++i)
                EXPECT_NEAR(b[i], expected[static_cast<Eigen::Index>(i)], 1e-9) << "n " << n << ", sample " << i;
        }
    }
}

TEST(PenalizedLeastSquares, ShortSystemsAndErrors) {
    PenalizedLeastSquares two(2, 1e6);  // no second difference: b = y where weights are positive
    const std::vector<double> b = two.solve(std::vector<double>{0.5, 1.0}, std::vector<double>{3.0, -1.0});
    EXPECT_DOUBLE_EQ(b[0], 3.0);
    EXPECT_DOUBLE_EQ(b[1], -1.0);
    // With one sample there is no penalty either, so any positive weight gives b = y.
    PenalizedLeastSquares one(1, 1e6);
    EXPECT_DOUBLE_EQ(one.solve(std::vector<double>{0.25}, std::vector<double>{7.0})[0], 7.0);
    // With no penalty, a zero weight leaves the system singular, and the solve throws; all-zero
    // weights also throw for five samples.
    EXPECT_THROW((void)one.solve(std::vector<double>{0.0}, std::vector<double>{7.0}), ValueError);
    PenalizedLeastSquares five(5, 10.0);
    // Weight and signal lengths must match, and a negative lambda is rejected when the solver is
    // built.
    EXPECT_THROW((void)five.solve(std::vector<double>(4, 1.0), std::vector<double>(5, 1.0)), ValueError);
    EXPECT_THROW((void)five.solve(std::vector<double>(5, 0.0), std::vector<double>(5, 1.0)), ValueError);
    EXPECT_THROW(PenalizedLeastSquares(5, -1.0), ValueError);
}

TEST(PseudoInverse, MatchesNumpyOnARankDeficientMatrix) {
    const testing::ReferenceTable table("linear_algebra.txt");
    // The 7 by 5 reference matrix has rank 4: truncated_svd with cutoff 1e-10 keeps four singular
    // values.
    const Eigen::MatrixXd a = matrix_from(table["matrix"], 7, 5);
    const Eigen::MatrixXd expected = matrix_from(table["pinv"], 5, 7);
    const Eigen::MatrixXd p = pseudo_inverse(a, 1e-15);
    EXPECT_LT((p - expected).cwiseAbs().maxCoeff(), 1e-10);
    EXPECT_EQ(truncated_svd(a, 1e-10).s.size(), 4);
    Eigen::MatrixXd bad = a;
    // A single non-finite entry makes pseudo_inverse throw ValueError instead of returning a
    // result.
    bad(0, 0) = INFINITY;
    EXPECT_THROW(pseudo_inverse(bad, 1e-15), ValueError);
}

TEST(PolynomialBaseline, MatchesTheNumpyReferenceAndStaysBelowTheSignal) {
    const testing::ReferenceTable table("baselines.txt");
    const std::vector<double>& y = table["input"];
    // The fit uses degree 5 and is compared with the numpy reference.
    const PolynomialBaseline fit = modified_polynomial_baseline(y, 5, 1000, 1e-4);
    const std::vector<double>& baseline = table["poly5_baseline"];
    const std::vector<double>& clipped = table["poly5_clipped"];
    ASSERT_EQ(fit.baseline.size(), y.size());
    for (std::size_t i = 0; i < y.size(); ++i) {
        // The tolerance is relative, 1e-8 of the reference, plus 1e-9 absolute for values near
        // zero.
        EXPECT_NEAR(fit.baseline[i], baseline[i], 1e-8 * std::abs(baseline[i]) + 1e-9) << i;
        EXPECT_NEAR(fit.clipped[i], clipped[i], 1e-8 * std::abs(clipped[i]) + 1e-9) << i;
        // The clipped signal never rises above the input.
        EXPECT_LE(fit.clipped[i], y[i]);
    }
    EXPECT_GT(fit.iterations, 1U);
    // For degree 5, the axis ends at the sixth root of the largest sample; a maximum of 64 would
    // give 2.
    EXPECT_DOUBLE_EQ(fit.axis.back(), std::pow(*std::max_element(y.begin(), y.end()), 1.0 / 6.0));
}

TEST(PolynomialBaseline, EdgeCases) {
    // An empty signal gives an empty baseline and no error.
    EXPECT_TRUE(modified_polynomial_baseline(std::vector<double>{}, 5, 10, 1e-4).baseline.empty());
    // A flat zero signal: the axis collapses to 0, the rank to 1, and the baseline is 0.
    const PolynomialBaseline flat = modified_polynomial_baseline(std::vector<double>(50, 0.0), 5, 1000, 1e-4);
    for (const double b : flat.baseline) EXPECT_EQ(b, 0.0);
    // High degrees (the manual road uses 500) keep working through the singular-value cut.
    std::vector<double> y(600);
    for (std::size_t i = 0; i < y.size(); ++i)
        y[i] = 10.0 + 0.01 * static_cast<double>(i) + 40.0 * std::exp(-std::pow((static_cast<double>(i) - 300.0) / 8.0, 2));
    // Degree 500 on 600 samples, where the sample at 300 is about 13 + 40 = 53 high.
    const PolynomialBaseline high = modified_polynomial_baseline(y, 500, 1000, 1e-4);
    for (std::size_t i = 0; i < y.size(); ++i) ASSERT_TRUE(std::isfinite(high.baseline[i]));
    // Staying below 30 at sample 300 shows the fit follows the roughly 13 line rather than the
    // peak.
    EXPECT_LT(high.baseline[300], 30.0);  // the peak is clipped away
    // A NaN sample is rejected with ValueError.
    EXPECT_THROW(modified_polynomial_baseline(std::vector<double>{1.0, NAN}, 2, 10, 1e-4), ValueError);
}

TEST(StdDistribution, MatchesTheNumpyReferenceMask) {
    const testing::ReferenceTable table("baselines.txt");
    // A true mask entry is a baseline point and a false one is a peak point; the reference stores
    // the mask as doubles, where nonzero means true.
    const std::vector<bool> mask = std_distribution_mask(table["poly5_clipped"]);
    const std::vector<double>& expected = table["std_distribution_mask"];
    ASSERT_EQ(mask.size(), expected.size());
    std::size_t peaks = 0;
    for (std::size_t i = 0; i < mask.size(); ++i) {
        EXPECT_EQ(mask[i], expected[i] != 0.0) << i;
        peaks += mask[i] ? 0 : 1;
    }
    EXPECT_GT(peaks, 10U);  // the two peaks are found
    // Fewer than half the samples may be marked as peak.
    EXPECT_LT(peaks, mask.size() / 2);
}

TEST(StdDistribution, WidensPeakPointsAndHandlesShortSignals) {
    std::vector<double> y(200, 0.0);
    for (std::size_t i = 0; i < y.size(); ++i) y[i] = (i % 2 == 0 ? 0.01 : -0.01);
    y[100] = 5.0;
    // The spike at 100 marks samples 92 to 108 as peak, that is 5 + 3 on each side; the test
    // requires i + 8 < 100 or i > 108 for baseline points.
    const std::vector<bool> mask = std_distribution_mask(y, {.half_window = 5});
    for (std::size_t i = 0; i < y.size(); ++i) EXPECT_EQ(mask[i], i + 5 + 3 < 100 || i > 100 + 5 + 3) << i;
    // Shorter than the window: reflection repeats instead of failing.
    EXPECT_EQ(std_distribution_mask(std::vector<double>{1.0, 2.0, 1.0}).size(), 3U);
    // An empty signal gives an empty mask, while an infinite sample throws ValueError.
    EXPECT_TRUE(std_distribution_mask(std::vector<double>{}).empty());
    EXPECT_THROW(std_distribution_mask(std::vector<double>{1.0, INFINITY}), ValueError);
}

}  // namespace
}  // namespace elutra::numeric
