#pragma once
// Non-linear least-squares curve fitting with optional box bounds, an evaluation cap and the
// parameter covariance of an ordinary least-squares curve fit.

#include <cstddef>
#include <functional>
#include <span>
#include <string_view>
#include <vector>

#include <Eigen/Core>

namespace elutra::numeric {

// A curve model y = f(x; p) with n = parameter_count parameters.
struct CurveModel {
    // Fills values[i] = f(x[i]; p). When jacobian is not null it points to x.size() × n doubles in
    // column-major order and receives jacobian[j * x.size() + i] = ∂f(x[i]; p) / ∂p[j].
    using Evaluate = std::function<void(std::span<const double> x, std::span<const double> p,
                                        std::span<double> values, double* jacobian)>;

    std::size_t parameter_count = 0;
    Evaluate evaluate;
    // False when evaluate never fills the Jacobian: it is then taken by forward differences
    // (step √ε · max(1, |p|), stepping backwards where a forward step would leave the bounds).
    bool has_jacobian = true;
};

enum class FitMethod {
    trf,     // bounded trust region with Levenberg–Marquardt steps (parameters scaled by the start
             // Jacobian's column norms)
    dogbox,  // bounded dogleg (parameters scaled by √diag(JᵀJ); first trust region as large as the
             // start vector)
    lm,      // unbounded Levenberg–Marquardt; bounds are rejected
};

// "trf", "dogbox" or "lm"; ValueError for any other text.
FitMethod parse_fit_method(std::string_view name);

struct FitOptions {
    FitMethod method = FitMethod::trf;
    // Box bounds, one entry per parameter, or empty for none (infinities allowed for one-sided
    // bounds). Each lower bound must be strictly below its upper bound.
    std::vector<double> lower;
    std::vector<double> upper;
    // Evaluation cap; 0 means 100 × parameter count. Counted: every evaluation of the model at a new
    // parameter point (the start values and each trial step; an analytic Jacobian comes with the
    // values, forward differences are not counted). When the cap is used up, the next new point is
    // refused and the fit ends with FitNotConverged, so the model is never evaluated at more than
    // max_evaluations points (the same accounting as the common scientific Python least-squares
    // solver).
    std::size_t max_evaluations = 0;
    // Relative tolerances on the cost change, the step and the (projected) gradient, in the sense of
    // the common scientific Python solvers: a step that lowers the cost by less than
    // function_tolerance of it ends the fit after it is taken. The tests on a step about to be taken
    // (and the gradient test) use these values times 1e-4, which ends a fit at the same point.
    double function_tolerance = 1e-8;
    double parameter_tolerance = 1e-8;
    double gradient_tolerance = 1e-8;
    // False leaves FitResult::covariance and uncertainties empty, for callers that only want the
    // parameters: the covariance costs a factorisation of the Jacobian.
    bool with_covariance = true;
};

struct FitResult {
    std::vector<double> parameters;
    // Parameter covariance (see fit_covariance); all entries +inf when it cannot be determined, empty
    // when FitOptions::with_covariance is false.
    Eigen::MatrixXd covariance;
    // √ of the covariance diagonal, a negative entry reading as 0; +inf with an undetermined covariance.
    std::vector<double> uncertainties;
    std::vector<double> fitted;   // model at every x for the fitted parameters
    double sum_of_squares = 0.0;  // Σ (fitted - y)²
    double rms_error = 0.0;       // √(sum_of_squares / sample count)
    std::size_t evaluations = 0;  // counted as described at FitOptions::max_evaluations
};

// Fits model to (x, y) from the start values.
//
// Bounds: parameters that sit on a bound with the cost gradient pointing out of the box are held
// there for the next step, and the step of the others is projected onto the box.
//
// Checked before any evaluation (ValueError): x and y of equal, non-zero length and finite; start
// values finite and one per parameter; bounds of the right size, each lower < upper strictly; start
// values inside the closed bounds; no bounds with method lm; for lm, at least as many samples as
// parameters. Model values that are not finite at the start values are a ValueError too.
// Throws FitNotConverged ("Optimal parameters not found: The maximum number of function evaluations
// is exceeded.") when the evaluation cap is reached before convergence.
FitResult curve_fit(const CurveModel& model, std::span<const double> x, std::span<const double> y,
                    std::span<const double> start, const FitOptions& options = {});

// Covariance of a least-squares fit from the Jacobian of the residuals at the solution (m samples ×
// n parameters): pinv(JᵀJ) · sum_of_squares / (m - n), where the pseudo-inverse comes from the
// singular values s of J, discarding those s <= ε · max(m, n) · s_max. All entries are +inf when
// m <= n or when the result has an undefined entry.
Eigen::MatrixXd fit_covariance(Eigen::MatrixXd jacobian, double sum_of_squares);

// √ of the diagonal, negative entries reading as 0 (+inf stays +inf, NaN stays NaN).
std::vector<double> standard_uncertainties(const Eigen::MatrixXd& covariance);

}  // namespace elutra::numeric
