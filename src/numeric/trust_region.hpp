#pragma once
// The solver behind curve_fit: a trust-region method on the normal equations with Levenberg–Marquardt
// or dogleg steps. Bounds are kept by holding the parameters that sit on a bound with the cost
// gradient pointing out of the box, and by projecting each step of the others onto the box; the
// step is judged by the model's predicted decrease along the projected step, so no line search is
// needed.

#include <cstddef>
#include <span>
#include <vector>

#include <Eigen/Core>

#include "numeric/least_squares.hpp"

namespace elutra::numeric {

// A fit as the solver sees it: data, model and bounds (one per parameter, ±inf where unbounded).
struct TrustRegionProblem {
    const CurveModel& model;
    std::span<const double> x;
    std::span<const double> y;
    std::span<const double> lower;
    std::span<const double> upper;
};

struct TrustRegionSolution {
    std::vector<double> parameters;
    std::vector<double> values;  // the model at the parameters
    Eigen::MatrixXd jacobian;    // of the model at the parameters, samples × parameters; empty
                                 // unless options.with_covariance
    std::size_t evaluations = 0; // as FitOptions::max_evaluations counts them
};

// Solves from start (inside the bounds, checked by the caller) with the method and tolerances of
// options and at most `cap` evaluations. Throws FitNotConverged when the cap is used up and
// ValueError when the model is not finite at the start values.
TrustRegionSolution solve_trust_region(const TrustRegionProblem& problem, std::span<const double> start,
                                       const FitOptions& options, std::size_t cap);

// JᵀJ of a samples × parameters Jacobian, each product taken only over the rows where both
// columns can be non-zero (a narrow peak's columns vanish away from it).
Eigen::MatrixXd gram_matrix(const Eigen::MatrixXd& jacobian);

}  // namespace elutra::numeric
