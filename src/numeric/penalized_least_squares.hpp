#pragma once
// Banded penalised least squares (Whittaker smoother), the linear core of asymmetric least-squares
// baselines.

#include <cstddef>
#include <span>
#include <vector>

namespace elutra::numeric {

// Solves (diag(w) + lam · DᵀD) b = w ∘ y for b, where D is the (n-2) × n second-difference matrix
// (row i holds 1, -2, 1 in columns i, i+1, i+2). The system is symmetric pentadiagonal, so every
// solve is a banded LDLᵀ factorisation and two sweeps over the bands: O(n) with no index lookups.
// For n < 3 there is no second difference and the system is diag(w) b = w ∘ y.
class PenalizedLeastSquares {
public:
    // Throws ValueError when lam is negative or not finite.
    PenalizedLeastSquares(std::size_t n, double lam);

    [[nodiscard]] std::size_t size() const noexcept { return _penalty_diagonal.size(); }
    [[nodiscard]] double lam() const noexcept { return _lam; }

    // weights and y must both have size() elements (ValueError otherwise). Throws ValueError when the
    // system is singular (for example all weights 0).
    [[nodiscard]] std::vector<double> solve(std::span<const double> weights,
                                            std::span<const double> y);

private:
    double _lam = 0.0;
    // lam · DᵀD by band: main diagonal, first and second sub-diagonal.
    std::vector<double> _penalty_diagonal;
    std::vector<double> _penalty_first;
    std::vector<double> _penalty_second;
    // Factor scratch, kept between solves: pivots and the two sub-diagonals of the unit factor.
    std::vector<double> _pivot;
    std::vector<double> _factor_first;
    std::vector<double> _factor_second;
};

}  // namespace elutra::numeric
