#include "numeric/least_squares.hpp"
#include "numeric/vector_state.hpp"

#include <cmath>
#include <algorithm>
#include <array>
#include <limits>
#include <memory>
#include <numeric>
#include <string>

#include <ceres/ceres.h>
#include <Eigen/Cholesky>
#include <Eigen/Eigenvalues>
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

// |f(x; p) - y|² for model values f(x; p).
double sum_of_squares(const Problem& problem, std::span<const double> values) {
    double sum = 0.0;
    for (std::size_t i = 0; i < values.size(); ++i) {
        const double r = values[i] - problem.y[i];
        sum += r * r;
    }
    return sum;
}

// The Jacobian of the folded residuals (see ResidualBlock), (n + 1) × n and row-major; empty when
// it cannot be formed.
std::vector<double> folded_jacobian(const Problem& problem, std::span<const double> values,
                                    const std::vector<double>& model_jacobian) {
    const auto m = static_cast<Eigen::Index>(values.size());
    const auto n = static_cast<Eigen::Index>(problem.model.parameter_count);
    const Eigen::Map<const RowMajorMatrix> full(model_jacobian.data(), m, n);
    Eigen::VectorXd r(m);
    for (Eigen::Index i = 0; i < m; ++i) r[i] = values[static_cast<std::size_t>(i)] - problem.y[static_cast<std::size_t>(i)];
    const double norm = r.norm();
    std::vector<double> out(static_cast<std::size_t>((n + 1) * n), 0.0);
    Eigen::Map<RowMajorMatrix> folded(out.data(), n + 1, n);
    Eigen::MatrixXd rest = Eigen::MatrixXd::Zero(n, n);  // JᵀJ - ggᵀ/|r|², lower triangle
    rest.selfadjointView<Eigen::Lower>().rankUpdate(full.transpose());
    if (norm > 0.0) {
        const Eigen::VectorXd gradient = full.transpose() * r;
        folded.row(n) = gradient.transpose() / norm;
        rest.selfadjointView<Eigen::Lower>().rankUpdate(gradient, -1.0 / (norm * norm));
    }
    // rest = Jᵀ(I - rrᵀ/|r|²)J is positive semi-definite: F = D^½ Lᵀ P from P rest Pᵀ = L D Lᵀ, or
    // from the eigenvalues when a zero pivot stops that. Rounding can leave tiny negative pivots or
    // eigenvalues, which count as 0.
    const Eigen::LDLT<Eigen::MatrixXd, Eigen::Lower> factors(rest);
    if (factors.info() == Eigen::Success) {
        const Eigen::VectorXd root_pivots = factors.vectorD().cwiseMax(0.0).cwiseSqrt();
        const Eigen::PermutationMatrix<Eigen::Dynamic> pivoting(factors.transpositionsP());
        folded.topRows(n) = root_pivots.asDiagonal() * Eigen::MatrixXd(factors.matrixU()) * pivoting;
    } else {
        const Eigen::SelfAdjointEigenSolver<Eigen::MatrixXd> eigen(rest);
        if (eigen.info() != Eigen::Success) return {};
        const Eigen::VectorXd roots = eigen.eigenvalues().cwiseMax(0.0).cwiseSqrt();
        folded.topRows(n) = roots.asDiagonal() * eigen.eigenvectors().transpose();
    }
    if (!folded.allFinite()) return {};
    return out;
}

// The model at the last two parameter points evaluated, with their Jacobians. Ceres evaluates a
// trial point without the Jacobian and, once the step is accepted, the same point again with it; it
// also re-evaluates the point it returns, which is the last accepted one when the last trial failed.
// An analytic Jacobian costs little once the model's exponentials are known, so it is computed
// together with the values and repeat requests are answered from here. Every evaluation at a new
// point is counted.
class CachedModel {
public:
    CachedModel(const Problem& problem, std::size_t cap) : _problem(problem), _cap(cap) {
        for (Slot& slot : _slots) {
            slot.values.resize(problem.x.size());
            slot.jacobian.resize(problem.x.size() * problem.model.parameter_count);
        }
    }

    // Evaluates at p unless p is a cached point; returns false when a value, or the Jacobian once
    // computed, is not finite, or when p is a new point and the cap is used up (the solver then
    // sees a failed step, and the cap callback ends the solve). A point with a finite cost but no
    // finite Jacobian (a Gaussian width on a bound of 0) is thus a rejected step, not an accepted
    // point the solver cannot go on from. Afterwards values() and jacobian() belong to p.
    // Evaluations outside the solver (capped = false) are neither limited nor counted.
    bool evaluate(std::span<const double> p, bool with_jacobian, bool capped = true) {
        Slot* slot = find(p);
        if (slot == nullptr && capped && _evaluations >= _cap) {
            _cap_reached = true;
            return false;
        }
        if (slot == nullptr) {
            _evaluations += capped ? 1 : 0;
            slot = &_slots[_older];
            _older = 1 - _older;
            slot->point.assign(p.begin(), p.end());
            slot->folded_ready = false;
            const bool jacobian_now = with_jacobian || _problem.model.has_jacobian;
            evaluate_model(_problem, p, slot->values, jacobian_now ? slot->jacobian.data() : nullptr);
            slot->values_finite = all_finite(slot->values);
            slot->jacobian_ready = jacobian_now;
            slot->jacobian_finite = jacobian_now && all_finite(slot->jacobian);
        } else if (with_jacobian && !slot->jacobian_ready) {
            evaluate_model(_problem, p, slot->values, slot->jacobian.data());
            slot->folded_ready = false;
            slot->jacobian_ready = true;
            slot->jacobian_finite = all_finite(slot->jacobian);
        }
        _current = slot;
        return slot->values_finite && (!slot->jacobian_ready || slot->jacobian_finite);
    }

    [[nodiscard]] const std::vector<double>& values() const noexcept { return _current->values; }
    [[nodiscard]] const std::vector<double>& jacobian() const noexcept { return _current->jacobian; }  // row-major
    // The folded Jacobian at the current point, which must have its Jacobian; formed once per point.
    const std::vector<double>& folded_jacobian() {
        if (!_current->folded_ready) {
            _current->folded_jacobian = numeric::folded_jacobian(_problem, _current->values, _current->jacobian);
            _current->folded_ready = true;
        }
        return _current->folded_jacobian;
    }
    [[nodiscard]] std::size_t evaluations() const noexcept { return _evaluations; }
    // True once a new point was refused because the cap was used up.
    [[nodiscard]] bool cap_reached() const noexcept { return _cap_reached; }

private:
    struct Slot {
        std::vector<double> point;  // empty until first used
        std::vector<double> values;
        std::vector<double> jacobian;
        bool values_finite = false;
        bool jacobian_ready = false;
        bool jacobian_finite = false;
        std::vector<double> folded_jacobian;  // empty when it could not be formed
        bool folded_ready = false;
    };

    Slot* find(std::span<const double> p) {
        for (Slot& slot : _slots)
            if (!slot.point.empty() && std::equal(p.begin(), p.end(), slot.point.begin(), slot.point.end())) return &slot;
        return nullptr;
    }

    const Problem& _problem;
    std::size_t _cap;
    bool _cap_reached = false;
    std::array<Slot, 2> _slots;
    std::size_t _older = 0;
    Slot* _current = &_slots[0];
    std::size_t _evaluations = 0;
};

// Residuals f(x; p) - y as one Ceres residual block over one parameter block.
//
// With many more samples than parameters the block is folded: Ceres sees the n + 1 residuals
// r̃ = (0, …, 0, |r|) with a Jacobian J̃ whose last row is gᵀ/|r| (g = Jᵀr) and whose first n rows F
// satisfy FᵀF = JᵀJ - ggᵀ/|r|². Then |r̃|² = |r|², J̃ᵀr̃ = g and J̃ᵀJ̃ = JᵀJ: the cost, gradient,
// normal matrix and column scaling the trust-region methods use are the same, and nothing is
// divided by small eigenvalues. Ceres no longer copies, checks and scales an m × n Jacobian on
// every evaluation, which dominated tall fits.
class ResidualBlock final : public ceres::CostFunction {
public:
    ResidualBlock(const Problem& problem, CachedModel& model)
        : _problem(problem), _model(model), _folded(problem.x.size() > 2 * (problem.model.parameter_count + 1)) {
        const std::size_t n = problem.model.parameter_count;
        set_num_residuals(static_cast<int>(_folded ? n + 1 : problem.x.size()));
        mutable_parameter_block_sizes()->push_back(static_cast<int>(n));
    }

    bool Evaluate(double const* const* parameters, double* residuals, double** jacobians) const override {
        // Ceres may pass a jacobians array whose only entry is null: residuals only.
        double* jacobian = jacobians != nullptr ? jacobians[0] : nullptr;
        const std::span<const double> p(parameters[0], _problem.model.parameter_count);
        // A non-finite model makes Ceres reject the step and shrink the trust region.
        if (!_model.evaluate(p, jacobian != nullptr)) return false;
        const std::vector<double>& values = _model.values();
        if (!_folded) {
            for (std::size_t i = 0; i < values.size(); ++i) residuals[i] = values[i] - _problem.y[i];
            if (jacobian != nullptr) std::copy(_model.jacobian().begin(), _model.jacobian().end(), jacobian);
            return true;
        }
        const std::size_t n = _problem.model.parameter_count;
        std::fill(residuals, residuals + n, 0.0);
        residuals[n] = std::sqrt(sum_of_squares(_problem, values));
        if (!std::isfinite(residuals[n])) return false;
        if (jacobian == nullptr) return true;
        const std::vector<double>& folded = _model.folded_jacobian();
        std::copy(folded.begin(), folded.end(), jacobian);
        return !folded.empty();
    }

    [[nodiscard]] bool cap_reached() const noexcept { return _model.cap_reached(); }

private:
    const Problem& _problem;
    CachedModel& _model;
    bool _folded;
};

// Ends the solve once the model refused a new point because the evaluation cap was used up.
// Convergence on an iteration that stayed within the cap wins, because Ceres checks its tolerances
// before it calls back.
class EvaluationCap final : public ceres::IterationCallback {
public:
    explicit EvaluationCap(const ResidualBlock& block) : _block(block) {}
    ceres::CallbackReturnType operator()(const ceres::IterationSummary&) override {
        return _block.cap_reached() ? ceres::SOLVER_ABORT : ceres::SOLVER_CONTINUE;
    }

private:
    const ResidualBlock& _block;
};

// Ends the solve after an accepted step that lowered the cost by less than the function tolerance,
// relative to the cost before it: the reference solvers' rule. Ceres' own test runs on a tolerance
// 1e-4 times smaller (see solver_options), so without this a fit drifting towards an optimum at
// infinity (a Gaussian widening without end) never ended before the evaluation cap.
class FunctionTolerance final : public ceres::IterationCallback {
public:
    explicit FunctionTolerance(double tolerance) : _tolerance(tolerance) {}
    ceres::CallbackReturnType operator()(const ceres::IterationSummary& summary) override {
        const bool small = summary.iteration > 0 && summary.step_is_successful &&
                           summary.cost_change < _tolerance * (summary.cost + summary.cost_change);
        return small ? ceres::SOLVER_TERMINATE_SUCCESSFULLY : ceres::SOLVER_CONTINUE;
    }

private:
    double _tolerance;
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
    if (options.method == FitMethod::lm && x.size() < n)
        throw ValueError("The Levenberg-Marquardt method needs at least as many samples as parameters.");
    check_bounds(options, start, n);
}

ceres::Solver::Options solver_options(const FitOptions& options, std::size_t cap, std::span<const double> start) {
    ceres::Solver::Options solver;
    solver.minimizer_type = ceres::TRUST_REGION;
    solver.trust_region_strategy_type =
        options.method == FitMethod::dogbox ? ceres::DOGLEG : ceres::LEVENBERG_MARQUARDT;
    solver.dogleg_type = ceres::TRADITIONAL_DOGLEG;
    // Normal equations: the systems are small (a few parameters, hundreds of samples), so forming
    // JᵀJ is far cheaper than a QR of J, and the end point depends on the residuals, not the step.
    solver.linear_solver_type = ceres::DENSE_NORMAL_CHOLESKY;
    // Ceres tests its tolerances on the step it is about to take and then stops without taking it;
    // the reference least-squares solvers take that step first. Tighter tolerances let Ceres take the
    // step as well, so both end at the same point.
    solver.function_tolerance = options.function_tolerance * tolerance_scale;
    solver.parameter_tolerance = options.parameter_tolerance * tolerance_scale;
    solver.gradient_tolerance = options.gradient_tolerance * tolerance_scale;
    // The cap itself is enforced by the model cache and the callback; this only backs them up.
    solver.max_num_iterations = static_cast<int>(std::min<std::size_t>(2 * cap + 10, 1 << 30));
    solver.logging_type = ceres::SILENT;
    solver.minimizer_progress_to_stdout = false;
    solver.num_threads = 1;
    if (options.method == FitMethod::dogbox) {
        // With Ceres' default region (radius 1e4) the first dogleg step is the whole Gauss-Newton
        // step. From the rough starts of a several-Gaussian fit that step throws widths onto their
        // lower bound, where a component vanishes and never returns: a false minimum. The dogbox
        // method starts from a region as large as the start vector, in unscaled parameters.
        solver.jacobi_scaling = false;
        const double start_norm = std::sqrt(std::inner_product(start.begin(), start.end(), start.begin(), 0.0));
        solver.initial_trust_region_radius = start_norm > 0.0 ? start_norm : 1.0;
    }
    return solver;
}

// Solves once from `parameters` with the `held` ones fixed; throws on a cap or a solver failure.
void solve_round(const Problem& problem, ResidualBlock& block, std::vector<double>& parameters,
                 const std::vector<bool>& held, ceres::Solver::Options solver, double function_tolerance) {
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
    FunctionTolerance tolerance_callback(function_tolerance);
    EvaluationCap cap_callback(block);
    solver.callbacks.push_back(&tolerance_callback);
    solver.callbacks.push_back(&cap_callback);
    ceres::Solver::Summary summary;
    ceres::Solve(solver, &solver_problem, &summary);
    if (block.cap_reached() || summary.termination_type == ceres::NO_CONVERGENCE)
        throw FitNotConverged("Optimal parameters not found: The maximum number of function evaluations is exceeded.");
    if (summary.termination_type != ceres::CONVERGENCE && summary.termination_type != ceres::USER_SUCCESS)
        throw ValueError("The fit failed: " + summary.message);
}

// Parameters sitting on a bound whose cost gradient points out of the box.
std::vector<bool> pushing_outwards(const Problem& problem, CachedModel& model, std::span<const double> parameters) {
    const std::size_t n = parameters.size();
    std::vector<bool> pushing(n, false);
    bool on_bound = false;
    for (std::size_t j = 0; j < n; ++j) on_bound |= parameters[j] == problem.lower[j] || parameters[j] == problem.upper[j];
    if (!on_bound || !model.evaluate(parameters, true, false)) return pushing;
    const std::size_t m = problem.x.size();
    for (std::size_t j = 0; j < n; ++j) {
        double g = 0.0;  // ∂cost/∂p_j up to a factor 2: Σ J_ij r_i
        for (std::size_t i = 0; i < m; ++i) g += model.jacobian()[i * n + j] * (model.values()[i] - problem.y[i]);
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
    clear_upper_vector_state();  // fits often follow a click handled by Qt
    check_input(model, x, y, start, options);
    const std::size_t n = model.parameter_count;
    const std::size_t m = x.size();
    Problem problem{model, x, y, options.lower, options.upper};
    if (problem.lower.empty()) problem.lower.assign(n, -infinity);
    if (problem.upper.empty()) problem.upper.assign(n, infinity);

    const std::size_t cap = options.max_evaluations > 0 ? options.max_evaluations : 100 * n;
    CachedModel cached(problem, cap);
    if (!cached.evaluate(start, true)) throw ValueError("The fit model is not finite at the start values.");

    std::vector<double> parameters(start.begin(), start.end());
    ResidualBlock block(problem, cached);
    // Ceres keeps bounds by projecting each step onto the box. When the optimum lies on a bound, the
    // projected steps keep trying to move the other parameters as if the bounded one could follow,
    // and the solver stalls short of the optimum. So parameters that end on a bound with the
    // gradient pushing outwards are held there and the others solved again, until the set of held
    // parameters is stable.
    std::vector<bool> held(n, false);
    for (std::size_t round = 0; round < max_active_set_rounds; ++round) {
        solve_round(problem, block, parameters, held, solver_options(options, cap, start), options.function_tolerance);
        const std::vector<bool> pushing = pushing_outwards(problem, cached, parameters);
        if (pushing == held || std::ranges::count(pushing, true) == static_cast<std::ptrdiff_t>(n)) break;
        held = pushing;
    }

    FitResult result;
    result.parameters = parameters;
    result.evaluations = cached.evaluations();
    cached.evaluate(parameters, true, false);  // usually the point Ceres ended on: nothing is recomputed
    result.fitted = cached.values();
    result.sum_of_squares = sum_of_squares(problem, result.fitted);
    result.rms_error = std::sqrt(result.sum_of_squares / static_cast<double>(m));
    const Eigen::Map<const RowMajorMatrix> jacobian(cached.jacobian().data(), static_cast<Eigen::Index>(m),
                                                    static_cast<Eigen::Index>(n));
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
