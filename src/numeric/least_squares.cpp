/*
 * Checks the fit input, gives each unbounded side infinite bounds, runs the trust-region solver
 * under an evaluation cap and derives the residual statistics from its solution. When asked, it
 * also derives the parameter covariance and standard uncertainties from the solution's Jacobian.
 * curve_fit runs check_input before the solver, so no model call happens on rejected input.
 * fit_covariance factors the Jacobian by QR and then takes the SVD of the small triangular factor.
 * standard_uncertainties reads that covariance's diagonal.
 */
#include "numeric/least_squares.hpp"
#include "numeric/trust_region.hpp"
#include "numeric/vector_state.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include <Eigen/QR>
#include <Eigen/SVD>

#include "io/error.hpp"

namespace elutra::numeric {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

bool all_finite(std::span<const double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

void check_bounds(const FitOptions& options, std::span<const double> start, std::size_t n) {
    // Both empty means an unbounded fit; if only one is empty, the size check below throws,
    // because n is at least 1.
    if (options.lower.empty() && options.upper.empty()) return;
    if (options.method == FitMethod::lm)
        throw ValueError("The Levenberg-Marquardt method does not take bounds; use 'trf' or 'dogbox'.");
    if (options.lower.size() != n || options.upper.size() != n)
        throw ValueError("The fit needs one lower and one upper bound per parameter (" + std::to_string(n) + ").");
    for (std::size_t j = 0; j < n; ++j) {
        // Written as a negated comparison so that a NaN bound also fails this check.
        if (!(options.lower[j] < options.upper[j]))
            throw ValueError("Each lower bound must be strictly less than its upper bound (parameter " +
                             std::to_string(j) + ").");
        // The box is closed, so a start value lying exactly on a bound is accepted.
        if (!(start[j] >= options.lower[j] && start[j] <= options.upper[j]))
            throw ValueError("The start value of parameter " + std::to_string(j) + " lies outside its bounds.");
    }
}

void check_input(const CurveModel& model, std::span<const double> x, std::span<const double> y,
                 std::span<const double> start, const FitOptions& options) {
    const std::size_t n = model.parameter_count;
    if (n == 0) throw ValueError("The fit model has no parameters.");
    if (!model.evaluate) throw ValueError("The fit model has no evaluation function.");
    if (x.size() != y.size())
        throw ValueError("The fit needs as many times as values (" + std::to_string(x.size()) + " and " +
                         std::to_string(y.size()) + ").");
    if (x.empty()) throw ValueError("The fit has no data.");
    if (!all_finite(x) || !all_finite(y)) throw ValueError("The fit data contain undefined or infinite values.");
    if (start.size() != n)
        throw ValueError("The fit needs " + std::to_string(n) + " start values, not " + std::to_string(start.size()) + ".");
    if (!all_finite(start)) throw ValueError("The fit's start values must be finite.");
    // Only lm checks the sample count; trf and dogbox also run with fewer samples than parameters.
    if (options.method == FitMethod::lm && x.size() < n)
        throw ValueError("The Levenberg-Marquardt method needs at least as many samples as parameters.");
    check_bounds(options, start, n);
}

}  // namespace

FitMethod parse_fit_method(std::string_view name) {
    if (name == "trf") return FitMethod::trf;
    if (name == "dogbox") return FitMethod::dogbox;
    if (name == "lm") return FitMethod::lm;
    throw ValueError("Unknown fit method '" + std::string(name) + "'; use 'trf', 'dogbox' or 'lm'.");
}

FitResult curve_fit(const CurveModel& model, std::span<const double> x, std::span<const double> y,
                    std::span<const double> start, const FitOptions& options) {
    clear_upper_vector_state();  // fits often follow a click handled by Qt
    check_input(model, x, y, start, options);
    const std::size_t n = model.parameter_count;
    std::vector<double> lower = options.lower;
    std::vector<double> upper = options.upper;
    // check_bounds left both vectors empty or both n long, so after this the solver always gets n
    // entries per side.
    if (lower.empty()) lower.assign(n, -infinity);
    if (upper.empty()) upper.assign(n, infinity);
    // With 3 parameters and max_evaluations 0, the cap is 300 evaluations.
    const std::size_t cap = options.max_evaluations > 0 ? options.max_evaluations : 100 * n;
    TrustRegionSolution solution = solve_trust_region({model, x, y, lower, upper}, start, options, cap);

    FitResult result;
    result.parameters = std::move(solution.parameters);
    result.evaluations = solution.evaluations;
    result.fitted = std::move(solution.values);
    result.sum_of_squares = 0.0;
    // The sum of squared residuals, taken over every sample.
    for (std::size_t i = 0; i < y.size(); ++i) result.sum_of_squares += (result.fitted[i] - y[i]) * (result.fitted[i] - y[i]);
    // Divides by the sample count, not by m - n. A sum of 8 over 2 samples gives an rms of 2.
    result.rms_error = std::sqrt(result.sum_of_squares / static_cast<double>(x.size()));
    if (options.with_covariance) {
        // The Jacobian is moved in because fit_covariance takes it by value and overwrites it
        // during the factorisation.
        result.covariance = fit_covariance(std::move(solution.jacobian), result.sum_of_squares);
        result.uncertainties = standard_uncertainties(result.covariance);
    }
    return result;
}

Eigen::MatrixXd fit_covariance(Eigen::MatrixXd jacobian, double sum_of_squares) {
    const Eigen::Index m = jacobian.rows();
    const Eigen::Index n = jacobian.cols();
    const Eigen::MatrixXd undetermined = Eigen::MatrixXd::Constant(n, n, infinity);
    // A model with no parameters gives an empty matrix rather than an all-infinite one.
    if (n == 0) return {};
    // With m <= n, the divisor m - n below would be zero or negative, so the covariance is
    // reported as undetermined.
    if (m <= n || !jacobian.allFinite() || !std::isfinite(sum_of_squares)) return undetermined;
    // J = QR with Q orthogonal: R has the singular values and right singular vectors of J, and its
    // SVD is that of a small square matrix. The factorisation overwrites the Jacobian.
    const Eigen::HouseholderQR<Eigen::Ref<Eigen::MatrixXd>> qr(jacobian);
    // The top n rows of matrixQR hold R on and above the diagonal and Householder data below it;
    // the triangular view zeroes that lower part.
    const Eigen::MatrixXd r = qr.matrixQR().topRows(n).triangularView<Eigen::Upper>();
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(r, Eigen::ComputeFullV);
    const Eigen::VectorXd& s = svd.singularValues();
    // s is sorted in descending order, so s[0] is the largest singular value. With m = 100, n = 3
    // and s[0] = 10, the cut is about 2.2e-13.
    const double cut = std::numeric_limits<double>::epsilon() * static_cast<double>(std::max(m, n)) * s[0];
    Eigen::VectorXd inverse_square = Eigen::VectorXd::Zero(s.size());
    for (Eigen::Index i = 0; i < s.size(); ++i)
        if (s[i] > cut) inverse_square[i] = 1.0 / (s[i] * s[i]);
    const Eigen::MatrixXd covariance = svd.matrixV() * inverse_square.asDiagonal() * svd.matrixV().transpose() *
                                       (sum_of_squares / static_cast<double>(m - n));
    // A single NaN entry makes the whole result all +inf.
    return covariance.hasNaN() ? undetermined : covariance;
}

std::vector<double> standard_uncertainties(const Eigen::MatrixXd& covariance) {
    std::vector<double> out;
    for (Eigen::Index i = 0; i < covariance.rows(); ++i) {
        const double variance = covariance(i, i);
        // A NaN variance fails the comparison and stays NaN after sqrt.
        out.push_back(variance < 0.0 ? 0.0 : std::sqrt(variance));
    }
    return out;
}

}  // namespace elutra::numeric
