#pragma once
// Multivariate normal sampling from one process-wide generator, and the rejection sampler that keeps
// draws with positive amplitude and width.

#include <cstddef>
#include <cstdint>
#include <random>

#include <Eigen/Core>

namespace elutra::numeric {

using RandomGenerator = std::mt19937_64;

// Reseeds the process-wide generator (seeded once from std::random_device otherwise), for
// reproducible runs and tests. Thread-safe.
void seed_random_generator(std::uint64_t seed);

// count draws (one per row) from N(mean, covariance). The covariance is factorised by SVD,
// C = U S Vᵀ, and each draw is mean + V √S z with z standard normal; a covariance that is not
// positive semi-definite is used as this factorisation gives it. ValueError when the sizes do not
// match or an entry of mean or covariance is not finite.
Eigen::MatrixXd multivariate_normal(const Eigen::VectorXd& mean, const Eigen::MatrixXd& covariance,
                                    std::size_t count, RandomGenerator& generator);
// The same with the process-wide generator (thread-safe).
Eigen::MatrixXd multivariate_normal(const Eigen::VectorXd& mean, const Eigen::MatrixXd& covariance,
                                    std::size_t count);

// Rejection sampling of n_samples draws (one per row) whose first (amplitude) and third (width)
// components are both > 0. Each attempt draws as many vectors as are still missing and accepts those
// that qualify, in draw order. After max_attempts attempts without enough draws it throws Error
// "Could only draw {accepted} valid samples after {attempts} attempts (needed {n_samples})."
// ValueError when mean has fewer than 3 components, and as multivariate_normal.
Eigen::MatrixXd draw_positive_mvnorm(const Eigen::VectorXd& mean, const Eigen::MatrixXd& covariance,
                                     std::size_t n_samples, std::size_t max_attempts = 10000);
Eigen::MatrixXd draw_positive_mvnorm(const Eigen::VectorXd& mean, const Eigen::MatrixXd& covariance,
                                     std::size_t n_samples, std::size_t max_attempts,
                                     RandomGenerator& generator);
// Identical behaviour, kept under its own name for the multi-Gaussian component draws (mean of
// exactly three components: amplitude, centre, width; ValueError otherwise).
Eigen::MatrixXd draw_positive_mvnorm3(const Eigen::VectorXd& mean, const Eigen::MatrixXd& covariance,
                                      std::size_t n_samples, std::size_t max_attempts = 10000);

}  // namespace elutra::numeric
