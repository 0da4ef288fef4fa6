#include "numeric/penalized_least_squares.hpp"
#include "numeric/vector_state.hpp"

#include <cmath>
#include <string>

#include "io/error.hpp"

namespace elutra::numeric {

PenalizedLeastSquares::PenalizedLeastSquares(std::size_t n, double lam)
    : _lam(lam), _penalty_diagonal(n, 0.0), _penalty_first(n, 0.0), _penalty_second(n, 0.0),
      _pivot(n), _factor_first(n), _factor_second(n) {
    if (!(lam >= 0.0) || !std::isfinite(lam))
        throw ValueError("The smoothness penalty must be a finite number of at least 0.");
    // DᵀD = Σ over rows r of D of the outer product of (1, -2, 1) placed at columns r .. r+2.
    // Band entries are indexed by their row: _penalty_first[i] is (i, i-1), _penalty_second[i] is (i, i-2).
    constexpr double row[3] = {1.0, -2.0, 1.0};
    for (std::size_t r = 0; r + 2 < n; ++r) {
        for (std::size_t a = 0; a < 3; ++a) {
            _penalty_diagonal[r + a] += lam * row[a] * row[a];
        }
        _penalty_first[r + 1] += lam * row[1] * row[0];
        _penalty_first[r + 2] += lam * row[2] * row[1];
        _penalty_second[r + 2] += lam * row[2] * row[0];
    }
}

std::vector<double> PenalizedLeastSquares::solve(std::span<const double> weights, std::span<const double> y) {
    clear_upper_vector_state();
    const std::size_t n = size();
    if (weights.size() != n || y.size() != n)
        throw ValueError("The baseline system has " + std::to_string(n) + " samples, but " +
                         std::to_string(weights.size()) + " weights and " + std::to_string(y.size()) +
                         " values were given.");
    double* const d = _pivot.data();
    double* const l1 = _factor_first.data();   // L(i, i-1)
    double* const l2 = _factor_second.data();  // L(i, i-2)
    std::vector<double> b(n);
    // Factorisation and forward substitution (L z = w ∘ y) in one sweep; z is kept in b.
    for (std::size_t i = 0; i < n; ++i) {
        double pivot = _penalty_diagonal[i] + weights[i];
        double z = weights[i] * y[i];
        if (i >= 1) {
            double first = _penalty_first[i];
            if (i >= 2) {
                l2[i] = _penalty_second[i] / d[i - 2];
                first -= l2[i] * l1[i - 1] * d[i - 2];
                pivot -= l2[i] * l2[i] * d[i - 2];
                z -= l2[i] * b[i - 2];
            }
            l1[i] = first / d[i - 1];
            pivot -= l1[i] * l1[i] * d[i - 1];
            z -= l1[i] * b[i - 1];
        }
        if (!(pivot > 0.0) || !std::isfinite(pivot)) throw ValueError("The baseline system is singular.");
        d[i] = pivot;
        b[i] = z;
    }
    // D and back substitution (Lᵀ b = D⁻¹ z).
    for (std::size_t k = n; k-- > 0;) {
        double value = b[k] / d[k];
        if (k + 1 < n) value -= l1[k + 1] * b[k + 1];
        if (k + 2 < n) value -= l2[k + 2] * b[k + 2];
        b[k] = value;
    }
    for (const double value : b)
        if (!std::isfinite(value)) throw ValueError("The baseline system is singular.");
    return b;
}

}  // namespace elutra::numeric
