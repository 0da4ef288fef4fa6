#include "numeric/trust_region.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <utility>

#include <Eigen/Cholesky>

#include "io/error.hpp"

namespace elutra::numeric {
namespace {

using Eigen::Index;
using Eigen::MatrixXd;
using Eigen::VectorXd;

// The tolerances of FitOptions are those of the common scientific Python solvers, which test them
// after taking a step. The tests on a step about to be taken use them times this factor, so that
// such a fit ends where those solvers end (one more, tiny, step).
constexpr double tolerance_scale = 1e-4;
// A step is taken when it achieves at least this share of the decrease the model predicted.
constexpr double min_relative_decrease = 1e-3;
constexpr double smallest_radius = 1e-32;
constexpr double largest_radius = 1e16;
constexpr double initial_lm_radius = 1e4;
// Bounds on the diagonal that damps (or scales) the normal equations, so that a parameter the data
// hardly determine is damped at all and none is damped without limit.
constexpr double smallest_diagonal = 1e-6;
constexpr double largest_diagonal = 1e32;

bool all_finite(std::span<const double> values) {
    return std::all_of(values.begin(), values.end(), [](double v) { return std::isfinite(v); });
}

// One evaluated parameter point.
struct Point {
    VectorXd parameters;
    VectorXd values;
    VectorXd residuals;  // values - y
    MatrixXd jacobian;   // samples × parameters
    double cost = 0.0;   // ½ |residuals|²
};

// The buffers of a fit's two points, kept per thread from one fit to the next: a several-Gaussian
// fit's Jacobians are large enough that freeing them gave the memory back to the system, and the
// next fit spent a fifth of its time having it mapped in again.
struct PointBuffers {
    Point current;
    Point trial;
};

PointBuffers& point_buffers() {
    thread_local PointBuffers buffers;
    return buffers;
}

// Evaluates the model at new points, counting them against the cap.
class Evaluator {
public:
    Evaluator(const TrustRegionProblem& problem, std::size_t cap) : _problem(problem), _cap(cap) {}

    // The model (and an analytic Jacobian with it, which costs little once the exponentials are
    // known) at p. False when a value or a derivative is not finite: such a point is a rejected
    // step, not one the solver could go on from. Throws FitNotConverged when the cap is used up.
    bool evaluate(const VectorXd& p, Point& point) {
        if (_evaluations >= _cap)
            throw FitNotConverged("Optimal parameters not found: The maximum number of function evaluations is exceeded.");
        ++_evaluations;
        const auto m = static_cast<Index>(_problem.x.size());
        const auto n = static_cast<Index>(_problem.model.parameter_count);
        point.parameters = p;
        point.values.resize(m);
        point.jacobian.resize(m, n);
        const bool analytic = _problem.model.has_jacobian;
        _problem.model.evaluate(_problem.x, span(point.parameters), span(point.values),
                                analytic ? point.jacobian.data() : nullptr);
        if (!all_finite(span(point.values))) return false;
        point.residuals = point.values - Eigen::Map<const VectorXd>(_problem.y.data(), m);
        point.cost = 0.5 * point.residuals.squaredNorm();
        return std::isfinite(point.cost) && (!analytic || point.jacobian.allFinite());
    }

    // The Jacobian of a model without an analytic one, by forward differences (step √ε · max(1, |p|),
    // stepping backwards where a forward step would leave the bounds); not counted. False when it is
    // not finite. Models with an analytic Jacobian have it already.
    bool differentiate(Point& point) const {
        if (_problem.model.has_jacobian) return true;
        VectorXd shifted = point.parameters;
        VectorXd shifted_values(point.values.size());
        for (Index j = 0; j < shifted.size(); ++j) {
            const double p = point.parameters[j];
            double step = std::sqrt(std::numeric_limits<double>::epsilon()) * std::max(1.0, std::abs(p));
            if (p + step > _problem.upper[static_cast<std::size_t>(j)]) step = -step;
            shifted[j] = p + step;
            const double actual_step = shifted[j] - p;
            _problem.model.evaluate(_problem.x, span(shifted), span(shifted_values), nullptr);
            point.jacobian.col(j) = (shifted_values - point.values) / actual_step;
            shifted[j] = p;
        }
        return point.jacobian.allFinite();
    }

    [[nodiscard]] std::size_t evaluations() const noexcept { return _evaluations; }

private:
    static std::span<double> span(VectorXd& v) { return {v.data(), static_cast<std::size_t>(v.size())}; }
    static std::span<const double> span(const VectorXd& v) { return {v.data(), static_cast<std::size_t>(v.size())}; }

    const TrustRegionProblem& _problem;
    std::size_t _cap;
    std::size_t _evaluations = 0;
};

// Rows [first, end) outside which a Jacobian column is exactly zero.
struct Support {
    Index first = 0;
    Index end = 0;
};

std::vector<Support> column_supports(const MatrixXd& jacobian) {
    std::vector<Support> supports(static_cast<std::size_t>(jacobian.cols()));
    for (Index j = 0; j < jacobian.cols(); ++j) {
        const double* column = jacobian.col(j).data();
        Index first = 0;
        Index end = jacobian.rows();
        while (first < end && column[first] == 0.0) ++first;
        while (end > first && column[end - 1] == 0.0) --end;
        supports[static_cast<std::size_t>(j)] = {first, end};
    }
    return supports;
}

MatrixXd gram_over_supports(const MatrixXd& jacobian, const std::vector<Support>& supports) {
    const Index n = jacobian.cols();
    MatrixXd gram(n, n);
    for (Index j = 0; j < n; ++j) {
        for (Index k = 0; k <= j; ++k) {
            const Index first = std::max(supports[static_cast<std::size_t>(j)].first, supports[static_cast<std::size_t>(k)].first);
            const Index end = std::min(supports[static_cast<std::size_t>(j)].end, supports[static_cast<std::size_t>(k)].end);
            const double product =
                end > first ? jacobian.col(j).segment(first, end - first).dot(jacobian.col(k).segment(first, end - first)) : 0.0;
            gram(j, k) = product;
            gram(k, j) = product;
        }
    }
    return gram;
}

// What the solver needs at an accepted point: JᵀJ, the cost gradient Jᵀr and the parameters that
// push against a bound (held for the next step).
struct Linearisation {
    MatrixXd gram;
    VectorXd gradient;
    std::vector<Index> free;
};

Linearisation linearise(const Point& point, const TrustRegionProblem& problem) {
    const std::vector<Support> supports = column_supports(point.jacobian);
    Linearisation l{gram_over_supports(point.jacobian, supports), VectorXd(point.jacobian.cols()), {}};
    for (Index j = 0; j < point.jacobian.cols(); ++j) {
        const Support s = supports[static_cast<std::size_t>(j)];
        l.gradient[j] = s.end > s.first ? point.jacobian.col(j).segment(s.first, s.end - s.first).dot(
                                              point.residuals.segment(s.first, s.end - s.first))
                                        : 0.0;
        const double p = point.parameters[j];
        const bool held = (p <= problem.lower[static_cast<std::size_t>(j)] && l.gradient[j] > 0.0) ||
                          (p >= problem.upper[static_cast<std::size_t>(j)] && l.gradient[j] < 0.0);
        if (!held) l.free.push_back(j);
    }
    return l;
}

VectorXd clamped_diagonal(const MatrixXd& gram) {
    return gram.diagonal().cwiseMax(smallest_diagonal).cwiseMin(largest_diagonal);
}

// Solves (a + diag(damping)) z = rhs by Cholesky; empty when that fails or the result is not finite.
VectorXd solve_damped(MatrixXd a, const VectorXd& damping, const VectorXd& rhs) {
    a.diagonal() += damping;
    const Eigen::LLT<MatrixXd> factors(a);
    if (factors.info() != Eigen::Success) return {};
    VectorXd z = factors.solve(rhs);
    return z.allFinite() ? z : VectorXd();
}

// How a step over the free parameters is chosen and the trust region adapted to how it fared.
class StepStrategy {
public:
    virtual ~StepStrategy() = default;
    // The step of the free parameters from JᵀJ and Jᵀr restricted to them; empty when none could be
    // formed.
    virtual VectorXd step(const MatrixXd& gram, const VectorXd& gradient, const std::vector<Index>& free) = 0;
    virtual void accepted(double step_quality) = 0;
    virtual void rejected() = 0;
    [[nodiscard]] virtual double radius() const = 0;
};

// Levenberg–Marquardt with the trust region read as the inverse damping, on parameters scaled once
// by the start Jacobian's column norms (1 / (1 + |J_j|)), so that amplitudes of thousands and widths
// of hundredths are damped alike.
class LevenbergMarquardt final : public StepStrategy {
public:
    explicit LevenbergMarquardt(VectorXd scale) : _scale(std::move(scale)) {}

    VectorXd step(const MatrixXd& gram, const VectorXd& gradient, const std::vector<Index>& free) override {
        const VectorXd scale = _scale(free);
        const MatrixXd scaled = scale.asDiagonal() * gram * scale.asDiagonal();
        const VectorXd z = solve_damped(scaled, clamped_diagonal(scaled) / _radius, -scale.cwiseProduct(gradient));
        return z.size() == 0 ? z : VectorXd(scale.cwiseProduct(z));
    }
    void accepted(double step_quality) override {
        _radius = std::min(largest_radius, _radius / std::max(1.0 / 3.0, 1.0 - std::pow(2.0 * step_quality - 1.0, 3)));
        _decrease = 2.0;
    }
    void rejected() override {
        _radius /= _decrease;
        _decrease *= 2.0;
    }
    [[nodiscard]] double radius() const override { return _radius; }

private:
    VectorXd _scale;
    double _radius = initial_lm_radius;
    double _decrease = 2.0;
};

// Traditional dogleg between the steepest-descent (Cauchy) point and the Gauss–Newton step, in
// parameters scaled by √diag(JᵀJ), with a region that starts as large as the start vector.
class Dogleg final : public StepStrategy {
public:
    explicit Dogleg(double radius) : _radius(radius) {}

    VectorXd step(const MatrixXd& gram, const VectorXd& gradient, const std::vector<Index>&) override {
        const VectorXd d = clamped_diagonal(gram).cwiseSqrt();
        const VectorXd inverse = d.cwiseInverse();
        const MatrixXd a = inverse.asDiagonal() * gram * inverse.asDiagonal();
        const VectorXd g = inverse.cwiseProduct(gradient);
        VectorXd newton;
        for (double mu = _mu; mu <= largest_mu && newton.size() == 0; mu *= mu_increase) {
            newton = solve_damped(a, VectorXd::Constant(a.rows(), mu), -g);
            if (newton.size() != 0) _mu = mu;
        }
        if (newton.size() == 0) return {};
        const double g_norm = g.norm();
        const double curvature = g.dot(a * g);
        VectorXd z;
        if (newton.norm() <= _radius) {
            z = newton;
        } else if (!(curvature > 0.0) || g_norm * g_norm * g_norm / curvature >= _radius) {
            z = -(_radius / g_norm) * g;
        } else {
            // The point where the path from the Cauchy point to the Gauss-Newton step leaves the region.
            const VectorXd cauchy = -(g_norm * g_norm / curvature) * g;
            const VectorXd along = newton - cauchy;
            const double c = cauchy.dot(along);
            const double room = _radius * _radius - cauchy.squaredNorm();
            const double root = std::sqrt(c * c + along.squaredNorm() * room);
            const double beta = c <= 0.0 ? (root - c) / along.squaredNorm() : room / (root + c);
            z = cauchy + beta * along;
        }
        _step_norm = z.norm();
        return inverse.cwiseProduct(z);
    }
    void accepted(double step_quality) override {
        if (step_quality < 0.25) _radius *= 0.5;
        if (step_quality > 0.75) _radius = std::min(largest_radius, std::max(_radius, 3.0 * _step_norm));
        _mu = std::max(smallest_mu, 2.0 * _mu / mu_increase);
    }
    void rejected() override { _radius *= 0.5; }
    [[nodiscard]] double radius() const override { return _radius; }

private:
    static constexpr double smallest_mu = 1e-8;
    static constexpr double largest_mu = 1.0;
    static constexpr double mu_increase = 10.0;
    double _radius;
    double _mu = smallest_mu;
    double _step_norm = 0.0;
};

std::unique_ptr<StepStrategy> strategy(const FitOptions& options, std::span<const double> start, const MatrixXd& gram) {
    if (options.method == FitMethod::dogbox) {
        // With a region of the whole Gauss-Newton step, the first step of a several-Gaussian fit from
        // rough starts throws widths onto their lower bound, where a component vanishes and never
        // returns: a false minimum. So the first region is as large as the start vector.
        const double start_norm = Eigen::Map<const VectorXd>(start.data(), static_cast<Index>(start.size())).norm();
        return std::make_unique<Dogleg>(start_norm > 0.0 ? start_norm : 1.0);
    }
    const VectorXd scale = (gram.diagonal().cwiseSqrt().array() + 1.0).inverse();
    return std::make_unique<LevenbergMarquardt>(scale);
}

// Runs the trust-region iteration from an evaluated, differentiated start point.
class Iteration {
public:
    // trial: a point whose buffers the trial steps reuse.
    Iteration(const TrustRegionProblem& problem, const FitOptions& options, Evaluator& evaluator, Point start,
              Point trial)
        : _problem(problem), _options(options), _evaluator(evaluator), _current(std::move(start)),
          _trial(std::move(trial)) {
        _linear = linearise(_current, problem);
        _strategy = strategy(options, {_current.parameters.data(), static_cast<std::size_t>(_current.parameters.size())},
                             _linear.gram);
    }

    // The last trial point, for its buffers.
    Point take_trial() { return std::move(_trial); }

    // Iterates until a tolerance or the smallest region is reached; throws FitNotConverged at the
    // cap or after too many iterations.
    Point run(std::size_t max_iterations) {
        for (std::size_t iteration = 0; iteration < max_iterations; ++iteration) {
            if (projected_gradient_norm() <= _options.gradient_tolerance * tolerance_scale) return std::move(_current);
            if (iterate()) return std::move(_current);
            if (_strategy->radius() < smallest_radius) return std::move(_current);
        }
        throw FitNotConverged("Optimal parameters not found: The maximum number of function evaluations is exceeded.");
    }

private:
    // One trial step; true when the fit has converged.
    bool iterate() {
        const VectorXd step = free_step();
        if (step.size() == 0) {
            _strategy->rejected();
            return false;
        }
        VectorXd candidate = _current.parameters;
        for (std::size_t k = 0; k < _linear.free.size(); ++k) {
            const Index j = _linear.free[k];
            const auto u = static_cast<std::size_t>(j);
            candidate[j] = std::clamp(candidate[j] + step[static_cast<Index>(k)], _problem.lower[u], _problem.upper[u]);
        }
        const VectorXd taken = candidate - _current.parameters;
        const double parameter_tolerance = _options.parameter_tolerance * tolerance_scale;
        if (taken.norm() <= (_current.parameters.norm() + parameter_tolerance) * parameter_tolerance) return true;
        const double predicted = -(_linear.gradient.dot(taken) + 0.5 * taken.dot(_linear.gram * taken));
        if (!(predicted > 0.0)) {
            _strategy->rejected();
            return false;
        }
        if (!_evaluator.evaluate(candidate, _trial)) {
            _strategy->rejected();
            return false;
        }
        const double decrease = _current.cost - _trial.cost;
        if (std::abs(decrease) <= _options.function_tolerance * tolerance_scale * _current.cost) return true;
        const double quality = decrease / predicted;
        if (!(quality > min_relative_decrease) || !_evaluator.differentiate(_trial)) {
            _strategy->rejected();
            return false;
        }
        _strategy->accepted(quality);
        // The reference solvers' rule: a step that the model predicted well and that lowered the cost
        // by less than the tolerance, relative to the cost before it, ends the fit. It also ends a
        // fit drifting towards an optimum at infinity (a Gaussian widening without end).
        const bool small_decrease = quality > 0.25 && decrease < _options.function_tolerance * _current.cost;
        std::swap(_current, _trial);
        _linear = linearise(_current, _problem);
        return small_decrease;
    }

    VectorXd free_step() {
        if (_linear.free.empty()) return {};
        return _strategy->step(_linear.gram(_linear.free, _linear.free), _linear.gradient(_linear.free), _linear.free);
    }

    // max |p - clamp(p - g)|: zero at a point that satisfies the bounded optimality conditions.
    double projected_gradient_norm() const {
        double largest = 0.0;
        for (Index j = 0; j < _current.parameters.size(); ++j) {
            const auto u = static_cast<std::size_t>(j);
            const double p = _current.parameters[j];
            largest = std::max(largest, std::abs(p - std::clamp(p - _linear.gradient[j], _problem.lower[u], _problem.upper[u])));
        }
        return largest;
    }

    const TrustRegionProblem& _problem;
    const FitOptions& _options;
    Evaluator& _evaluator;
    Point _current;
    Point _trial;
    Linearisation _linear;
    std::unique_ptr<StepStrategy> _strategy;
};

}  // namespace

Eigen::MatrixXd gram_matrix(const Eigen::MatrixXd& jacobian) {
    return gram_over_supports(jacobian, column_supports(jacobian));
}

TrustRegionSolution solve_trust_region(const TrustRegionProblem& problem, std::span<const double> start,
                                       const FitOptions& options, std::size_t cap) {
    Evaluator evaluator(problem, cap);
    PointBuffers& buffers = point_buffers();
    Point point = std::move(buffers.current);
    const VectorXd p = Eigen::Map<const VectorXd>(start.data(), static_cast<Index>(start.size()));
    if (!evaluator.evaluate(p, point) || !evaluator.differentiate(point))
        throw ValueError("The fit model is not finite at the start values.");
    Iteration iteration(problem, options, evaluator, std::move(point), std::move(buffers.trial));
    Point end = iteration.run(2 * cap + 10);
    TrustRegionSolution solution;
    solution.parameters.assign(end.parameters.begin(), end.parameters.end());
    solution.values.assign(end.values.begin(), end.values.end());
    if (options.with_covariance) solution.jacobian = end.jacobian;
    solution.evaluations = evaluator.evaluations();
    buffers.current = std::move(end);
    buffers.trial = iteration.take_trial();
    return solution;
}

}  // namespace elutra::numeric
