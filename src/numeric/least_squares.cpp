#include "numeric/least_squares.hpp"

#include <cmath>
#include <algorithm>
#include <limits>
#include <memory>
#include <string>

#include <ceres/ceres.h>
#include <Eigen/SVD>

#include "io/error.hpp"

namespace elutra::numeric {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();
constexpr double tolerance_scale = 1e-4;
constexpr std::size_t max_active_set_rounds = 8;

using RowMajorMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// Everything one fit needs to evaluate the model: data, model, bounds for the difference steps.
struct Problem {
    const CurveModel& model;
    std::span<const double> x;
    std::span<const double> y;
    std::vector<double> lower;  // -inf where unbounded
    std::vector<double> upper;  // +inf where unbounded
};

bool all_finite(std::span<const double> values) {
    for (const double v : values)
        if (!std::isfinite(v)) return false;
    return true;
}

// Model values at p and, when jacobian is not null, the row-major Jacobian (analytic, or forward
// differences stepping backwards where a forward step would leave the bounds).
void evaluate_model(const Problem& problem, std::span<const double> p, std::span<double> values, double* jacobian) {
    const std::size_t n = problem.model.parameter_count;
    problem.model.evaluate(problem.x, p, values, problem.model.has_jacobian ? jacobian : nullptr);
    if (jacobian == nullptr || problem.model.has_jacobian) return;
    std::vector<double> shifted(p.begin(), p.end());
    std::vector<double> shifted_values(values.size());
    for (std::size_t j = 0; j < n; ++j) {
        double step = std::sqrt(std::numeric_limits<double>::epsilon()) * std::max(1.0, std::abs(p[j]));
        if (p[j] + step > problem.upper[j]) step = -step;
        shifted[j] = p[j] + step;
        const double actual_step = shifted[j] - p[j];
        problem.model.evaluate(problem.x, shifted, shifted_values, nullptr);
        for (std::size_t i = 0; i < values.size(); ++i)
            jacobian[i * n + j] = (shifted_values[i] - values[i]) / actual_step;
        shifted[j] = p[j];
    }
}

// Residuals f(x; p) - y as one Ceres residual block over one parameter block. Counts the model
// evaluations at new points: Ceres evaluates the start with its Jacobian, every trial point without
// one, and an accepted point again with its Jacobian; only the first two kinds are counted.
class ResidualBlock final : public ceres::CostFunction {
public:
    explicit ResidualBlock(const Problem& problem) : _problem(problem) {
        set_num_residuals(static_cast<int>(problem.x.size()));
        mutable_parameter_block_sizes()->push_back(static_cast<int>(problem.model.parameter_count));
    }

    bool Evaluate(double const* const* parameters, double* residuals, double** jacobians) const override {
        // Ceres may pass a jacobians array whose only entry is null: residuals only.
        double* jacobian = jacobians != nullptr ? jacobians[0] : nullptr;
        if (jacobian == nullptr || _evaluations == 0) ++_evaluations;
        const std::size_t m = _problem.x.size();
        const std::span<const double> p(parameters[0], _problem.model.parameter_count);
        const std::span<double> values(residuals, m);
        evaluate_model(_problem, p, values, jacobian);
        for (std::size_t i = 0; i < m; ++i) values[i] -= _problem.y[i];
        // A non-finite model makes Ceres reject the step and shrink the trust region.
        return all_finite(values) &&
               (jacobian == nullptr || all_finite({jacobian, m * _problem.model.parameter_count}));
    }

    [[nodiscard]] std::size_t evaluations() const noexcept { return _evaluations; }

private:
    const Problem& _problem;
    mutable std::size_t _evaluations = 0;
};

// Stops the solver once the evaluation cap is reached; convergence on the same step wins, because
// Ceres checks its tolerances before it calls back.
class EvaluationCap final : public ceres::IterationCallback {
public:
    EvaluationCap(const ResidualBlock& block, std::size_t cap) : _block(block), _cap(cap) {}
    ceres::CallbackReturnType operator()(const ceres::IterationSummary&) override {
        if (_block.evaluations() < _cap) return ceres::SOLVER_CONTINUE;
        _reached = true;
        return ceres::SOLVER_ABORT;
    }
    [[nodiscard]] bool reached() const noexcept { return _reached; }

private:
    const ResidualBlock& _block;
    std::size_t _cap;
    bool _reached = false;
};

void check_bounds(const FitOptions& options, std::span<const double> start, std::size_t n) {
    if (options.lower.empty() && options.upper.empty()) return;
    if (options.method == FitMethod::lm)
        throw ValueError("The Levenberg-Marquardt method does not take bounds; use 'trf' or 'dogbox'.");
    if (options.lower.size() != n || options.upper.size() != n)
        throw ValueError("The fit needs one lower and one upper bound per parameter (" + std::to_string(n) + ").");
    for (std::size_t j = 0; j < n; ++j) {
        if (!(options.lower[j] < options.upper[j]))
            throw ValueError("Each lower bound must be strictly less than its upper bound (parameter " +
                             std::to_string(j) + ").");
        if (!(start[j] >= options.lower[j] && start[j] <= options.upper[j]))
            throw ValueError("The start value of parameter " + std::to_string(j) + " lies outside its bounds.");
    }
}

void check_input(const CurveModel& model, std::span<const double> x, std::span<const double> y,
                 std::span<const double> start, const FitOptions& options) {
    const std::size_t n = model.parameter_count;
    if (n == 0 || !model.evaluate) throw ValueError("The fit model has no parameters.");
    if (x.size() != y.size())
        throw ValueError("The fit needs as many times as values (" + std::to_string(x.size()) + " and " +
                         std::to_string(y.size()) + ").");
    if (x.empty()) throw ValueError("The fit has no data.");
    if (!all_finite(x) || !all_finite(y)) throw ValueError("The fit data contain undefined or infinite values.");
    if (start.size() != n)
        throw ValueError("The fit needs " + std::to_string(n) + " start values, not " + std::to_string(start.size()) + ".");
    if (!all_finite(start)) throw ValueError("The fit's start values must be finite.");
    if (options.method == FitMethod::lm && x.size() < n)
        throw ValueError("The Levenberg-Marquardt method needs at least as many samples as parameters.");
    check_bounds(options, start, n);
}

ceres::Solver::Options solver_options(const FitOptions& options, std::size_t cap) {
    ceres::Solver::Options solver;
    solver.minimizer_type = ceres::TRUST_REGION;
    solver.trust_region_strategy_type =
        options.method == FitMethod::dogbox ? ceres::DOGLEG : ceres::LEVENBERG_MARQUARDT;
    solver.dogleg_type = ceres::TRADITIONAL_DOGLEG;
    solver.linear_solver_type = ceres::DENSE_QR;
    // Ceres tests its tolerances on the step it is about to take and then stops without taking it;
    // the reference least-squares solvers take that step first. Tighter tolerances let Ceres take the
    // step as well, so both end at the same point.
    solver.function_tolerance = options.function_tolerance * tolerance_scale;
    solver.parameter_tolerance = options.parameter_tolerance * tolerance_scale;
    solver.gradient_tolerance = options.gradient_tolerance * tolerance_scale;
    // Every iteration evaluates at most one trial point, so this only backs up the callback.
    solver.max_num_iterations = static_cast<int>(std::min<std::size_t>(2 * cap + 10, 1 << 30));
    solver.logging_type = ceres::SILENT;
    solver.minimizer_progress_to_stdout = false;
    solver.num_threads = 1;
    return solver;
}


// Solves once from `parameters` with the `held` ones fixed; throws on a cap or a solver failure.
void solve_round(const Problem& problem, ResidualBlock& block, std::vector<double>& parameters,
                 const std::vector<bool>& held, ceres::Solver::Options solver, std::size_t cap) {
    const std::size_t n = parameters.size();
    ceres::Problem::Options problem_options;
    problem_options.cost_function_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    problem_options.manifold_ownership = ceres::DO_NOT_TAKE_OWNERSHIP;
    ceres::Problem solver_problem(problem_options);
    solver_problem.AddResidualBlock(&block, nullptr, parameters.data());
    std::vector<int> constant;
    for (std::size_t j = 0; j < n; ++j) {
        const int index = static_cast<int>(j);
        if (held[j]) {
            constant.push_back(index);
            continue;
        }
        if (std::isfinite(problem.lower[j])) solver_problem.SetParameterLowerBound(parameters.data(), index, problem.lower[j]);
        if (std::isfinite(problem.upper[j])) solver_problem.SetParameterUpperBound(parameters.data(), index, problem.upper[j]);
    }
    std::unique_ptr<ceres::SubsetManifold> manifold;
    if (!constant.empty()) {
        manifold = std::make_unique<ceres::SubsetManifold>(static_cast<int>(n), constant);
        solver_problem.SetManifold(parameters.data(), manifold.get());
    }
    EvaluationCap cap_callback(block, cap);
    solver.callbacks.push_back(&cap_callback);
    ceres::Solver::Summary summary;
    ceres::Solve(solver, &solver_problem, &summary);
    if (cap_callback.reached() || summary.termination_type == ceres::NO_CONVERGENCE)
        throw FitNotConverged("Optimal parameters not found: The maximum number of function evaluations is exceeded.");
    if (summary.termination_type != ceres::CONVERGENCE) throw ValueError("The fit failed: " + summary.message);
}

// Parameters sitting on a bound whose cost gradient points out of the box.
std::vector<bool> pushing_outwards(const Problem& problem, std::span<const double> parameters) {
    const std::size_t n = parameters.size();
    const std::size_t m = problem.x.size();
    std::vector<bool> pushing(n, false);
    std::vector<double> values(m);
    RowMajorMatrix jacobian(static_cast<Eigen::Index>(m), static_cast<Eigen::Index>(n));
    evaluate_model(problem, parameters, values, jacobian.data());
    Eigen::VectorXd residuals(static_cast<Eigen::Index>(m));
    for (std::size_t i = 0; i < m; ++i) residuals[static_cast<Eigen::Index>(i)] = values[i] - problem.y[i];
    const Eigen::VectorXd gradient = jacobian.transpose() * residuals;
    for (std::size_t j = 0; j < n; ++j) {
        const double g = gradient[static_cast<Eigen::Index>(j)];
        pushing[j] = (parameters[j] == problem.upper[j] && g < 0.0) || (parameters[j] == problem.lower[j] && g > 0.0);
    }
    return pushing;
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
    check_input(model, x, y, start, options);
    const std::size_t n = model.parameter_count;
    const std::size_t m = x.size();
    Problem problem{model, x, y, options.lower, options.upper};
    if (problem.lower.empty()) problem.lower.assign(n, -infinity);
    if (problem.upper.empty()) problem.upper.assign(n, infinity);

    std::vector<double> values(m);
    model.evaluate(x, start, values, nullptr);
    if (!all_finite(values)) throw ValueError("The fit model is not finite at the start values.");

    std::vector<double> parameters(start.begin(), start.end());
    const std::size_t cap = options.max_evaluations > 0 ? options.max_evaluations : 100 * n;
    ResidualBlock block(problem);
    // Ceres keeps bounds by projecting each step onto the box. When the optimum lies on a bound, the
    // projected steps keep trying to move the other parameters as if the bounded one could follow,
    // and the solver stalls short of the optimum. So parameters that end on a bound with the
    // gradient pushing outwards are held there and the others solved again, until the set of held
    // parameters is stable.
    std::vector<bool> held(n, false);
    for (std::size_t round = 0; round < max_active_set_rounds; ++round) {
        solve_round(problem, block, parameters, held, solver_options(options, cap), cap);
        const std::vector<bool> pushing = pushing_outwards(problem, parameters);
        if (pushing == held || std::ranges::count(pushing, true) == static_cast<std::ptrdiff_t>(n)) break;
        held = pushing;
    }

    FitResult result;
    result.parameters = parameters;
    result.evaluations = block.evaluations();
    RowMajorMatrix jacobian(static_cast<Eigen::Index>(m), static_cast<Eigen::Index>(n));
    result.fitted.resize(m);
    evaluate_model(problem, parameters, result.fitted, jacobian.data());
    for (std::size_t i = 0; i < m; ++i) {
        const double r = result.fitted[i] - y[i];
        result.sum_of_squares += r * r;
    }
    result.rms_error = std::sqrt(result.sum_of_squares / static_cast<double>(m));
    result.covariance = fit_covariance(jacobian, result.sum_of_squares);
    result.uncertainties = standard_uncertainties(result.covariance);
    return result;
}

Eigen::MatrixXd fit_covariance(const Eigen::MatrixXd& jacobian, double sum_of_squares) {
    const Eigen::Index m = jacobian.rows();
    const Eigen::Index n = jacobian.cols();
    const Eigen::MatrixXd undetermined = Eigen::MatrixXd::Constant(n, n, infinity);
    if (n == 0) return {};
    if (m <= n || !jacobian.allFinite() || !std::isfinite(sum_of_squares)) return undetermined;
    const Eigen::JacobiSVD<Eigen::MatrixXd> svd(jacobian, Eigen::ComputeThinV);
    const Eigen::VectorXd& s = svd.singularValues();
    const double cut = std::numeric_limits<double>::epsilon() * static_cast<double>(std::max(m, n)) * s[0];
    Eigen::VectorXd inverse_square = Eigen::VectorXd::Zero(s.size());
    for (Eigen::Index i = 0; i < s.size(); ++i)
        if (s[i] > cut) inverse_square[i] = 1.0 / (s[i] * s[i]);
    const Eigen::MatrixXd covariance = svd.matrixV() * inverse_square.asDiagonal() * svd.matrixV().transpose() *
                                       (sum_of_squares / static_cast<double>(m - n));
    return covariance.hasNaN() ? undetermined : covariance;
}

std::vector<double> standard_uncertainties(const Eigen::MatrixXd& covariance) {
    std::vector<double> out;
    for (Eigen::Index i = 0; i < covariance.rows(); ++i) {
        const double variance = covariance(i, i);
        out.push_back(variance < 0.0 ? 0.0 : std::sqrt(variance));
    }
    return out;
}

}  // namespace elutra::numeric
