/*
 * Tests the random sampling helpers: multivariate_normal is checked statistically against its mean
 * and covariance and for its input checks, and draw_positive_mvnorm for dropping draws whose first
 * or third entry is not positive and for its failure message. The last test also checks that
 * seed_random_generator makes the overloads without a generator repeatable and in agreement with
 * each other.
 */
#include "numeric/random.hpp"

#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "io/error.hpp"

namespace elutra::numeric {
namespace {

TEST(MultivariateNormal, SampleMomentsMatchMeanAndCovariance) {
    RandomGenerator generator(11);
    Eigen::Vector3d mean(5.0, 10.0, 0.2);
    Eigen::Matrix3d covariance;
    covariance << 0.25, 0.01, 0.02, 0.01, 0.04, 0.0, 0.02, 0.0, 0.01;
    // Each row of the result is one draw of the three parameters.
    const Eigen::MatrixXd draws = multivariate_normal(mean, covariance, 40000, generator);
    const Eigen::RowVectorXd sample_mean = draws.colwise().mean();
    const Eigen::MatrixXd centred = draws.rowwise() - sample_mean;
    const Eigen::MatrixXd sample_covariance = centred.transpose() * centred / static_cast<double>(draws.rows() - 1);
    for (int i = 0; i < 3; ++i) {
        // Four standard errors: for variance 0.25 this is 4·sqrt(0.25/40000) = 0.01.
        EXPECT_NEAR(sample_mean[i], mean[i], 4.0 * std::sqrt(covariance(i, i) / 40000.0));
        // 3% of the geometric mean of the two variances.
        for (int j = 0; j < 3; ++j) EXPECT_NEAR(sample_covariance(i, j), covariance(i, j), 0.03 * std::sqrt(covariance(i, i) * covariance(j, j)));
    }
}

TEST(MultivariateNormal, ZeroCovarianceGivesTheMeanAndUndefinedEntriesFail) {
    RandomGenerator generator(1);
    const Eigen::Vector3d mean(1.0, 2.0, 3.0);
    const Eigen::MatrixXd draws = multivariate_normal(mean, Eigen::Matrix3d::Zero(), 5, generator);
    // With zero covariance every row must equal the mean exactly.
    for (Eigen::Index r = 0; r < draws.rows(); ++r) EXPECT_EQ(draws.row(r), mean.transpose());
    Eigen::Matrix3d infinite = Eigen::Matrix3d::Identity();
    infinite(1, 1) = std::numeric_limits<double>::infinity();
    // An infinite entry in the covariance throws.
    EXPECT_THROW(multivariate_normal(mean, infinite, 5, generator), ValueError);
    // A 2×2 covariance for a mean of three entries throws.
    EXPECT_THROW(multivariate_normal(mean, Eigen::Matrix2d::Identity(), 5, generator), ValueError);
    // Not positive semi-definite: drawn with the factor the decomposition gives, no failure.
    Eigen::Matrix3d indefinite = Eigen::Matrix3d::Identity();
    indefinite(0, 0) = -1.0;
    EXPECT_EQ(multivariate_normal(mean, indefinite, 4, generator).rows(), 4);
}

TEST(DrawPositive, KeepsOnlyPositiveAmplitudeAndWidth) {
    RandomGenerator generator(5);
    const Eigen::Vector3d mean(0.5, 10.0, 0.05);
    const Eigen::Matrix3d covariance = Eigen::Vector3d(0.25, 1.0, 0.0025).asDiagonal();
    // 100 accepted draws wanted, with at most 10000 attempts.
    const Eigen::MatrixXd draws = draw_positive_mvnorm(mean, covariance, 100, 10000, generator);
    ASSERT_EQ(draws.rows(), 100);
    EXPECT_TRUE((draws.col(0).array() > 0.0).all());
    EXPECT_TRUE((draws.col(2).array() > 0.0).all());
    EXPECT_FALSE((draws.col(1).array() > 10.0).all());  // the centre is not filtered
}

TEST(DrawPositive, ReportsHowManyDrawsItGot) {
    RandomGenerator generator(3);
    const Eigen::Vector3d mean(-50.0, 10.0, 0.05);  // amplitude almost never positive
    const Eigen::Matrix3d covariance = Eigen::Matrix3d::Identity() * 1e-4;
    try {
        // Only 7 attempts allowed, and the expected message below reports that none of them was
        // accepted.
        draw_positive_mvnorm(mean, covariance, 100, 7, generator);
        FAIL() << "no positive amplitude can be drawn";
    } catch (const Error& error) {
        EXPECT_STREQ(error.what(), "Could only draw 0 valid samples after 7 attempts (needed 100).");
    }
    // Four dimensions given to the three-parameter variant throws.
    EXPECT_THROW(draw_positive_mvnorm3(Eigen::Vector4d(1, 2, 3, 4), Eigen::Matrix4d::Identity(), 3), ValueError);
    seed_random_generator(9);
    const Eigen::MatrixXd first = draw_positive_mvnorm3(Eigen::Vector3d(1, 2, 3), Eigen::Matrix3d::Identity() * 0.01, 3);
    seed_random_generator(9);
    EXPECT_EQ(draw_positive_mvnorm(Eigen::Vector3d(1, 2, 3), Eigen::Matrix3d::Identity() * 0.01, 3), first);
}

}  // namespace
}  // namespace elutra::numeric
