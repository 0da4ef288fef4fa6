/*
 * Draws multivariate normal samples using one generator shared by the whole process and guarded by
 * a mutex. The generator can also be supplied by the caller. The covariance is factorised once per
 * call by SVD. Batches of standard normal vectors are then mapped through that factor and shifted
 * by the mean. The positive sampler repeats such batches, keeping only draws whose amplitude and
 * width are positive, until it has enough or runs out of attempts. Overloads without a generator
 * lock the shared one for their whole run, so concurrent callers take turns.
 */
#include "numeric/random.hpp"

#include <mutex>
#include <string>

#include <Eigen/SVD>

#include "io/error.hpp"

namespace elutra::numeric {
namespace {

// The generator is seeded from std::random_device once, when the shared object is first built.
struct SharedGenerator {
    std::mutex mutex;
    RandomGenerator generator{std::random_device{}()};
};

SharedGenerator& shared_generator() {
    // A function-local static is constructed on first use, and that construction is thread-safe
    // under the language rules.
    static SharedGenerator shared;
    return shared;
}

// F with F Fᵀ = covariance for a positive semi-definite covariance: V √S from C = U S Vᵀ.
Eigen::MatrixXd covariance_factor(const Eigen::VectorXd& mean, const Eigen::MatrixXd& covariance) {
    if (covariance.rows() != mean.size() || covariance.cols() != mean.size())
        throw ValueError("The covariance must be a square matrix with one row per mean component (" +
                         std::to_string(mean.size()) + ").");
    if (!mean.allFinite() || !covariance.allFinite())
        throw ValueError("The mean and covariance of a normal draw must not contain undefined or infinite values.");
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(covariance, Eigen::ComputeFullV);
    // Singular values are never negative, so their square roots are always defined.
    return svd.matrixV() * svd.singularValues().cwiseSqrt().asDiagonal();
}

Eigen::MatrixXd draw_with_factor(const Eigen::VectorXd& mean, const Eigen::MatrixXd& factor, std::size_t count,
                                 RandomGenerator& generator) {
    std::normal_distribution<double> standard_normal;
    const Eigen::Index d = mean.size();
    // A count of zero gives an empty matrix with d columns.
    Eigen::MatrixXd draws(static_cast<Eigen::Index>(count), d);
    Eigen::VectorXd z(d);
    for (Eigen::Index row = 0; row < draws.rows(); ++row) {
        // Components are drawn in index order, row by row, so a given seed always yields the same
        // draws for the same sizes.
        for (Eigen::Index k = 0; k < d; ++k) z[k] = standard_normal(generator);
        draws.row(row) = (mean + factor * z).transpose();
    }
    return draws;
}

}  // namespace

void seed_random_generator(std::uint64_t seed) {
    SharedGenerator& shared = shared_generator();
    const std::lock_guard lock(shared.mutex);
    shared.generator.seed(seed);
}

Eigen::MatrixXd multivariate_normal(const Eigen::VectorXd& mean, const Eigen::MatrixXd& covariance,
                                    std::size_t count, RandomGenerator& generator) {
    return draw_with_factor(mean, covariance_factor(mean, covariance), count, generator);
}

Eigen::MatrixXd multivariate_normal(const Eigen::VectorXd& mean, const Eigen::MatrixXd& covariance,
                                    std::size_t count) {
    SharedGenerator& shared = shared_generator();
    // The lock covers the whole draw; the overload taking a generator takes no lock itself.
    const std::lock_guard lock(shared.mutex);
    return multivariate_normal(mean, covariance, count, shared.generator);
}

Eigen::MatrixXd draw_positive_mvnorm(const Eigen::VectorXd& mean, const Eigen::MatrixXd& covariance,
                                     std::size_t n_samples, std::size_t max_attempts, RandomGenerator& generator) {
    // Columns 0 and 2 are read below, so fewer than three components cannot be checked.
    if (mean.size() < 3)
        throw ValueError("Positive draws need at least three components (amplitude, centre, width).");
    const Eigen::MatrixXd factor = covariance_factor(mean, covariance);
    Eigen::MatrixXd accepted(static_cast<Eigen::Index>(n_samples), mean.size());
    std::size_t count = 0;
    std::size_t attempts = 0;
    while (count < n_samples && attempts < max_attempts) {
        // Each attempt asks only for the rows still missing: with 100 needed and 70 accepted, the
        // next batch has 30 rows.
        const Eigen::MatrixXd draws = draw_with_factor(mean, factor, n_samples - count, generator);
        for (Eigen::Index row = 0; row < draws.rows(); ++row)
            if (draws(row, 0) > 0.0 && draws(row, 2) > 0.0) accepted.row(static_cast<Eigen::Index>(count++)) = draws.row(row);
        // attempts counts batches, not single draws.
        ++attempts;
    }
    // With max_attempts 0 no batch is drawn, so this throws unless n_samples is 0.
    if (count < n_samples)
        throw Error("Could only draw " + std::to_string(count) + " valid samples after " + std::to_string(attempts) +
                    " attempts (needed " + std::to_string(n_samples) + ").");
    return accepted;
}

Eigen::MatrixXd draw_positive_mvnorm(const Eigen::VectorXd& mean, const Eigen::MatrixXd& covariance,
                                     std::size_t n_samples, std::size_t max_attempts) {
    SharedGenerator& shared = shared_generator();
    const std::lock_guard lock(shared.mutex);
    return draw_positive_mvnorm(mean, covariance, n_samples, max_attempts, shared.generator);
}

Eigen::MatrixXd draw_positive_mvnorm3(const Eigen::VectorXd& mean, const Eigen::MatrixXd& covariance,
                                      std::size_t n_samples, std::size_t max_attempts) {
    if (mean.size() != 3)
        throw ValueError("Component draws need exactly three values (amplitude, centre, width).");
    // This forwards to the shared-generator overload, so it takes the same lock.
    return draw_positive_mvnorm(mean, covariance, n_samples, max_attempts);
}

}  // namespace elutra::numeric
