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
    // The same into b (size() elements), for loops that solve again and again without allocating.
    void solve(std::span<const double> weights, std::span<const double> y, std::span<double> b);

private:
    struct Elimination;
    // The three steps of a solve, for a system of at least two rows with the middle pair m, m + 1.
    void eliminate_toward_middle(std::span<const double> weights, std::span<const double> y, std::span<double> b,
                                 Elimination& top, Elimination& bottom);
    void solve_middle_pair(std::span<const double> weights, std::span<const double> y, std::span<double> b,
                           Elimination& top, Elimination& bottom);
    void substitute_outward(std::span<double> b) const;
    [[nodiscard]] std::size_t middle() const noexcept { return (size() - 2) / 2; }

    double _lam = 0.0;
    // lam · DᵀD by band: main diagonal, then the first and second sub-diagonal indexed by their row
    // ((i, i-1) and (i, i-2)), with two zeros past the end so that both sweeps read them unguarded.
    std::vector<double> _penalty_diagonal;
    std::vector<double> _penalty_first;
    std::vector<double> _penalty_second;
    // Factor scratch, kept between solves: reciprocal pivots, and the factor entry between each row
    // and its neighbour toward the end its elimination started from (the top part's and the bottom
    // part's rows are apart). The entry two rows away is the band entry times a reciprocal pivot,
    // computed again where needed: less memory to stream through on long signals.
    std::vector<double> _reciprocal_pivot;
    std::vector<double> _factor_first;
};

}  // namespace elutra::numeric
