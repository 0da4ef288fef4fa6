#pragma once
// Banded penalised least squares (Whittaker smoother), the linear core of asymmetric least-squares
// baselines.

#include <array>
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

    [[nodiscard]] std::size_t size() const noexcept { return _size; }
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

    // The entries of lam · DᵀD on one row: the diagonal, then those toward the previous row and the
    // one before it (0 outside the matrix).
    struct PenaltyRow {
        double diagonal = 0.0;
        double first = 0.0;
        double second = 0.0;
    };
    static PenaltyRow penalty_row(std::size_t i, std::size_t n, double lam);
    // Row i of the penalty, for i <= size() + 1. Only the two rows at each end differ from the
    // interior, so the bands are not stored: on long signals, fewer arrays to stream through.
    [[nodiscard]] PenaltyRow penalty(std::size_t i) const noexcept;

    std::size_t _size = 0;
    double _lam = 0.0;
    PenaltyRow _interior;
    std::array<PenaltyRow, 6> _edges;  // rows 0, 1, then size() - 2 .. size() + 1
    // Factor scratch, kept between solves: reciprocal pivots, and the factor entry between each row
    // and its neighbour toward the end its elimination started from (the top part's and the bottom
    // part's rows are apart). The entry two rows away is the band entry times a reciprocal pivot,
    // computed again where needed: less memory to stream through on long signals.
    std::vector<double> _reciprocal_pivot;
    std::vector<double> _factor_first;
};

}  // namespace elutra::numeric
