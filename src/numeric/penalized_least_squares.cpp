#include "numeric/penalized_least_squares.hpp"
#include "numeric/vector_state.hpp"

#include <cmath>
#include <string>

#include "io/error.hpp"

namespace elutra::numeric {
namespace {

void check_pivot(double pivot) {
    if (!(pivot > 0.0) || !std::isfinite(pivot)) throw ValueError("The baseline system is singular.");
}

}  // namespace

// One direction of the symmetric elimination, taking rows one at a time toward the middle of the
// system. It holds what the next row needs of the two rows eliminated before it. Pivots are kept as
// reciprocals, so a row costs one division, and the chain from one pivot to the next is a
// multiplication, a subtraction and that division.
struct PenalizedLeastSquares::Elimination {
    struct Row {
        double first;   // factor entry toward the previous row
        double second;  // factor entry toward the row before that
        double pivot;
        double rhs;     // right-hand side with the earlier rows eliminated
    };

    // near and far: the system's entries between this row and the previous row and the one before it.
    [[nodiscard]] Row eliminate(double diagonal, double near, double far, double rhs) const {
        const double second = far * reciprocal_far;
        const double coupling = near - far * first;  // factor entry times the previous pivot
        const double entry = coupling * reciprocal_near;
        const double pivot = (diagonal - second * far) - (coupling * coupling) * reciprocal_near;
        return {entry, second, pivot, rhs - entry * rhs_near - second * rhs_far};
    }

    // Moves on past `row`; returns its reciprocal pivot.
    double advance(const Row& row) {
        check_pivot(row.pivot);
        reciprocal_far = reciprocal_near;
        reciprocal_near = 1.0 / row.pivot;
        first = row.first;
        rhs_far = rhs_near;
        rhs_near = row.rhs;
        return reciprocal_near;
    }

    double reciprocal_near = 0.0;
    double reciprocal_far = 0.0;
    double first = 0.0;
    double rhs_near = 0.0;
    double rhs_far = 0.0;
};

PenalizedLeastSquares::PenalizedLeastSquares(std::size_t n, double lam)
    : _lam(lam), _penalty_diagonal(n, 0.0), _penalty_first(n + 2, 0.0), _penalty_second(n + 2, 0.0),
      _reciprocal_pivot(n), _factor_first(n) {
    if (!(lam >= 0.0) || !std::isfinite(lam))
        throw ValueError("The smoothness penalty must be a finite number of at least 0.");
    // DᵀD = Σ over rows r of D of the outer product of (1, -2, 1) placed at columns r .. r+2.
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
    std::vector<double> b(size());
    solve(weights, y, b);
    return b;
}

// A twisted factorisation: the rows above the middle pair are eliminated from the top and those
// below it from the bottom in one loop, so that the two chains of divisions overlap. The middle pair
// is then a 2 × 2 system, and the back substitution runs outward from it in both directions at once.
void PenalizedLeastSquares::solve(std::span<const double> weights, std::span<const double> y, std::span<double> b) {
    clear_upper_vector_state();
    const std::size_t n = size();
    if (weights.size() != n || y.size() != n || b.size() != n)
        throw ValueError("The baseline system has " + std::to_string(n) + " samples, but " +
                         std::to_string(weights.size()) + " weights and " + std::to_string(y.size()) +
                         " values were given.");
    if (n == 1) {
        check_pivot(weights[0]);
        b[0] = weights[0] * y[0] / weights[0];
        return;
    }
    if (n == 0) return;
    Elimination top;
    Elimination bottom;
    eliminate_toward_middle(weights, y, b, top, bottom);
    solve_middle_pair(weights, y, b, top, bottom);
    substitute_outward(b);
    for (const double value : b)
        if (!std::isfinite(value)) throw ValueError("The baseline system is singular.");
}

// Eliminated right-hand sides are kept in b until the back substitution replaces them.
void PenalizedLeastSquares::eliminate_toward_middle(std::span<const double> weights, std::span<const double> y,
                                                    std::span<double> b, Elimination& top, Elimination& bottom) {
    const std::size_t n = size();
    const std::size_t m = middle();
    const auto down = [&](std::size_t i) {
        const Elimination::Row row =
            top.eliminate(_penalty_diagonal[i] + weights[i], _penalty_first[i], _penalty_second[i], weights[i] * y[i]);
        _factor_first[i] = row.first;
        b[i] = row.rhs;
        _reciprocal_pivot[i] = top.advance(row);
    };
    // Seen from below, row i's neighbours are i + 1 and i + 2; past the end the bands hold zeros.
    const auto up = [&](std::size_t i) {
        const Elimination::Row row = bottom.eliminate(_penalty_diagonal[i] + weights[i], _penalty_first[i + 1],
                                                      _penalty_second[i + 2], weights[i] * y[i]);
        _factor_first[i] = row.first;
        b[i] = row.rhs;
        _reciprocal_pivot[i] = bottom.advance(row);
    };
    for (std::size_t k = 0; k < m; ++k) {
        down(k);
        up(n - 1 - k);
    }
    if (n - 2 - m > m) up(m + 2);  // the bottom part has one row more
}

// Each side eliminates its own neighbours of the pair; what is left of the pair's rows is a 2 × 2
// system. Also records the factor entries that tie the pair to its next rows.
void PenalizedLeastSquares::solve_middle_pair(std::span<const double> weights, std::span<const double> y,
                                              std::span<double> b, Elimination& top, Elimination& bottom) {
    const std::size_t m = middle();
    const std::size_t m1 = m + 1;
    const Elimination::Row upper =
        top.eliminate(_penalty_diagonal[m] + weights[m], _penalty_first[m], _penalty_second[m], weights[m] * y[m]);
    const Elimination::Row lower = bottom.eliminate(_penalty_diagonal[m1] + weights[m1], _penalty_first[m1 + 1],
                                                    _penalty_second[m1 + 2], weights[m1] * y[m1]);
    // Row m + 1 reaches the top part through row m - 1 only, row m the bottom part through m + 2 only.
    const double top_reach = _penalty_second[m1] * top.reciprocal_near;
    const double bottom_reach = _penalty_second[m + 2] * bottom.reciprocal_near;
    _factor_first[m] = upper.first;
    _factor_first[m1] = lower.first;

    const double pivot = upper.pivot - bottom_reach * _penalty_second[m + 2];
    const double coupling = (_penalty_first[m1] - _penalty_second[m1] * upper.first) - _penalty_second[m + 2] * lower.first;
    const double rhs = upper.rhs - bottom_reach * bottom.rhs_near;
    const double rhs_next = lower.rhs - top_reach * top.rhs_near;
    check_pivot(pivot);
    const double entry = coupling / pivot;
    const double pivot_next = (lower.pivot - top_reach * _penalty_second[m1]) - entry * coupling;
    check_pivot(pivot_next);
    b[m1] = (rhs_next - entry * rhs) / pivot_next;
    b[m] = rhs / pivot - entry * b[m1];
}

void PenalizedLeastSquares::substitute_outward(std::span<double> b) const {
    const std::size_t n = size();
    const std::size_t m = middle();
    // Row i's factor entry toward row i + 2 (or i - 2 below the pair) is the band entry between
    // them times row i's reciprocal pivot.
    const auto up = [&](std::size_t i) {
        b[i] = (b[i] - _penalty_second[i + 2] * b[i + 2]) * _reciprocal_pivot[i] - _factor_first[i + 1] * b[i + 1];
    };
    const auto down = [&](std::size_t i) {
        b[i] = (b[i] - _penalty_second[i] * b[i - 2]) * _reciprocal_pivot[i] - _factor_first[i - 1] * b[i - 1];
    };
    for (std::size_t k = 0; k < m; ++k) {
        up(m - 1 - k);
        down(m + 2 + k);
    }
    if (n - 2 - m > m) down(n - 1);
}

}  // namespace elutra::numeric
