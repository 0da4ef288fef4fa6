#include "numeric/penalized_least_squares.hpp"
#include "numeric/vector_state.hpp"

#include <cmath>
#include <string>

#include <Eigen/SparseCholesky>
#include <Eigen/SparseCore>

#include "io/error.hpp"

namespace elutra::numeric {

struct PenalizedLeastSquares::State {
    std::size_t n = 0;
    double lam = 0.0;
    Eigen::SparseMatrix<double> penalty;  // lam · DᵀD (structurally including the full diagonal)
    Eigen::SparseMatrix<double> system;   // penalty + diag(w), same pattern
    std::vector<double*> diagonal;        // where the weights go in `system`
    std::vector<double> penalty_diagonal;
    // Natural ordering keeps the band: the factor of a pentadiagonal matrix is banded too.
    Eigen::SimplicialLDLT<Eigen::SparseMatrix<double>, Eigen::Lower, Eigen::NaturalOrdering<int>> solver;
};

namespace {

Eigen::SparseMatrix<double> second_difference_penalty(std::size_t n, double lam) {
    const auto size = static_cast<Eigen::Index>(n);
    std::vector<Eigen::Triplet<double>> entries;
    entries.reserve(5 * n);
    for (Eigen::Index i = 0; i < size; ++i) entries.emplace_back(i, i, 0.0);  // keep every diagonal entry
    // DᵀD = Σ over rows r of D of the outer product of (1, -2, 1) placed at columns r .. r+2.
    constexpr double row[3] = {1.0, -2.0, 1.0};
    for (Eigen::Index r = 0; r + 2 < size; ++r)
        for (int a = 0; a < 3; ++a)
            for (int b = 0; b < 3; ++b) entries.emplace_back(r + a, r + b, lam * row[a] * row[b]);
    Eigen::SparseMatrix<double> penalty(size, size);
    penalty.setFromTriplets(entries.begin(), entries.end());
    penalty.makeCompressed();
    return penalty;
}

}  // namespace

PenalizedLeastSquares::PenalizedLeastSquares(std::size_t n, double lam) : _state(std::make_unique<State>()) {
    if (!(lam >= 0.0) || !std::isfinite(lam))
        throw ValueError("The smoothness penalty must be a finite number of at least 0.");
    _state->n = n;
    _state->lam = lam;
    _state->penalty = second_difference_penalty(n, lam);
    _state->system = _state->penalty;
    _state->diagonal.resize(n);
    _state->penalty_diagonal.resize(n);
    for (Eigen::Index i = 0; i < static_cast<Eigen::Index>(n); ++i) {
        _state->diagonal[static_cast<std::size_t>(i)] = &_state->system.coeffRef(i, i);
        _state->penalty_diagonal[static_cast<std::size_t>(i)] = _state->penalty.coeff(i, i);
    }
    _state->solver.analyzePattern(_state->system);
}

PenalizedLeastSquares::~PenalizedLeastSquares() = default;
PenalizedLeastSquares::PenalizedLeastSquares(PenalizedLeastSquares&&) noexcept = default;
PenalizedLeastSquares& PenalizedLeastSquares::operator=(PenalizedLeastSquares&&) noexcept = default;

std::size_t PenalizedLeastSquares::size() const noexcept { return _state->n; }
double PenalizedLeastSquares::lam() const noexcept { return _state->lam; }

std::vector<double> PenalizedLeastSquares::solve(std::span<const double> weights, std::span<const double> y) {
    clear_upper_vector_state();
    State& s = *_state;
    if (weights.size() != s.n || y.size() != s.n)
        throw ValueError("The baseline system has " + std::to_string(s.n) + " samples, but " +
                         std::to_string(weights.size()) + " weights and " + std::to_string(y.size()) +
                         " values were given.");
    Eigen::VectorXd rhs(static_cast<Eigen::Index>(s.n));
    for (std::size_t i = 0; i < s.n; ++i) {
        *s.diagonal[i] = s.penalty_diagonal[i] + weights[i];
        rhs[static_cast<Eigen::Index>(i)] = weights[i] * y[i];
    }
    s.solver.factorize(s.system);
    Eigen::VectorXd b;
    if (s.solver.info() == Eigen::Success) b = s.solver.solve(rhs);
    if (b.size() != rhs.size() || !b.allFinite()) throw ValueError("The baseline system is singular.");
    return {b.data(), b.data() + b.size()};
}

}  // namespace elutra::numeric
