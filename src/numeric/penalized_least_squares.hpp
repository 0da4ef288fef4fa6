#pragma once
// Banded penalised least squares (Whittaker smoother), the linear core of asymmetric least-squares
// baselines.

#include <cstddef>
#include <memory>
#include <span>
#include <vector>

namespace elutra::numeric {

// Solves (diag(w) + lam · DᵀD) b = w ∘ y for b, where D is the (n-2) × n second-difference matrix
// (row i holds 1, -2, 1 in columns i, i+1, i+2). The penalty lam · DᵀD and the sparsity pattern of
// the factorisation are prepared once in the constructor; every solve only refactorises the
// pentadiagonal system numerically (sparse LDLᵀ in natural order), so one solve is O(n).
// For n < 3 there is no second difference and the system is diag(w) b = w ∘ y.
class PenalizedLeastSquares {
public:
    // Throws ValueError when lam is negative or not finite.
    PenalizedLeastSquares(std::size_t n, double lam);
    ~PenalizedLeastSquares();
    PenalizedLeastSquares(PenalizedLeastSquares&&) noexcept;
    PenalizedLeastSquares& operator=(PenalizedLeastSquares&&) noexcept;

    [[nodiscard]] std::size_t size() const noexcept;
    [[nodiscard]] double lam() const noexcept;

    // weights and y must both have size() elements (ValueError otherwise). Throws ValueError when the
    // system is singular (for example all weights 0).
    [[nodiscard]] std::vector<double> solve(std::span<const double> weights,
                                            std::span<const double> y);

private:
    struct State;
    std::unique_ptr<State> _state;
};

}  // namespace elutra::numeric
