/*
 * Fits a polynomial baseline under a signal by repeated clipping. The rescaled axis is built once,
 * and so is a truncated SVD of its Vandermonde matrix. Each pass then projects the current signal
 * onto the kept singular vectors to get both the coefficients and the fitted baseline. Samples
 * above that baseline are lowered to it before the next pass.
 */
#include "numeric/polynomial_baseline.hpp"

#include <algorithm>
#include <cmath>

#include <Eigen/Core>

#include "io/error.hpp"
#include "numeric/linear_algebra.hpp"

namespace elutra::numeric {
namespace {

constexpr double singular_value_cut = 1e-15;

Eigen::MatrixXd vandermonde(const Eigen::VectorXd& u, std::size_t order) {
    Eigen::MatrixXd v(u.size(), static_cast<Eigen::Index>(order));
    for (Eigen::Index i = 0; i < u.size(); ++i) {
        double power = 1.0;
        // The first value written is power 1 into the last column, so the powers fall from left to
        // right; for order 3 and u = 2 the row is 4, 2, 1.
        for (auto j = static_cast<Eigen::Index>(order); j-- > 0; power *= u[i]) v(i, j) = power;
    }
    return v;
}

}  // namespace

PolynomialBaseline modified_polynomial_baseline(std::span<const double> y, std::size_t degree,
                                                std::size_t max_iterations, double tolerance) {
    PolynomialBaseline result;
    const auto n = static_cast<Eigen::Index>(y.size());
    // Empty input returns all-empty vectors with zero iterations.
    if (n == 0) return result;
    for (const double v : y)
        if (!std::isfinite(v)) throw ValueError("The baseline cannot be fitted to undefined or infinite values.");

    const std::size_t order = degree + 1;
    double largest = 0.0;
    for (const double v : y) largest = std::max(largest, std::abs(v));
    // For a largest magnitude of 10000 and degree 3, order is 4 and the axis runs from 0 to 10.
    const Eigen::VectorXd u = Eigen::VectorXd::LinSpaced(n, 0.0, std::pow(largest, 1.0 / static_cast<double>(order)));

    // With V = U S Wᵀ (cut at 1e-15 s_max), P·signal = W S⁻¹ Uᵀ signal and V·P·signal = U Uᵀ signal:
    // each pass costs O(n · rank) instead of O(n · order), which matters for degrees in the hundreds.
    const TruncatedSvd svd = truncated_svd(vandermonde(u, order), singular_value_cut);
    Eigen::VectorXd signal = Eigen::Map<const Eigen::VectorXd>(y.data(), n);
    Eigen::VectorXd baseline = signal;
    // Starting from all ones makes the first relative change be measured against a norm of √order.
    Eigen::VectorXd coefficients = Eigen::VectorXd::Ones(static_cast<Eigen::Index>(order));
    for (std::size_t pass = 0; pass < max_iterations; ++pass) {
        const Eigen::VectorXd projected = svd.u.transpose() * signal;  // Uᵀ signal
        const Eigen::VectorXd next = svd.v * svd.s.cwiseInverse().cwiseProduct(projected);
        // The break comes before the baseline and clipping updates, so the converging pass is not
        // applied; a break on the first pass leaves the baseline equal to y.
        if ((next - coefficients).norm() / coefficients.norm() < tolerance) break;
        coefficients = next;
        baseline = svd.u * projected;
        // Clipping only ever lowers samples, so peaks are pulled down toward the fit while points
        // below it keep their values.
        signal = signal.cwiseMin(baseline);
        ++result.iterations;
    }
    result.baseline.assign(baseline.data(), baseline.data() + n);
    result.clipped.assign(signal.data(), signal.data() + n);
    result.axis.assign(u.data(), u.data() + n);
    return result;
}

}  // namespace elutra::numeric
