#include "numeric/penalized_least_squares.hpp"
#include "numeric/vector_state.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>

#include "io/error.hpp"

namespace elutra::numeric {
namespace {

constexpr double infinity = std::numeric_limits<double>::infinity();

bool usable_pivot(double pivot) { return pivot > 0.0 && pivot < infinity; }

void check_pivot(double pivot) {
    if (!usable_pivot(pivot)) throw ValueError("The baseline system is singular.");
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

    // Moves on past `row`; returns its reciprocal pivot. The pivot is checked by the caller, after
    // the loop: a branch per row on it slowed the whole chain.
    double advance(const Row& row) {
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
    : _size(n), _lam(lam), _interior(penalty_row(2, 5, lam)), _reciprocal_pivot(n), _factor_first(n) {
    if (!(lam >= 0.0) || !std::isfinite(lam))
        throw ValueError("The smoothness penalty must be a finite number of at least 0.");
    for (std::size_t i = 0; i < 2; ++i) _edges[i] = penalty_row(i, n, lam);
    for (std::size_t i = 2; i < _edges.size(); ++i)
        if (n + i >= 4) _edges[i] = penalty_row(n + i - 4, n, lam);  // rows before 0 are never read
}

// DᵀD = Σ over rows r of D of the outer product of (1, -2, 1) placed at columns r .. r+2; row i
// adds up the rows r of D that reach it, in increasing r (so every row's sums round alike).
PenalizedLeastSquares::PenaltyRow PenalizedLeastSquares::penalty_row(std::size_t i, std::size_t n, double lam) {
    constexpr double row[3] = {1.0, -2.0, 1.0};
    PenaltyRow out;
    const auto reaches = [&](std::size_t r) { return r + 2 < n; };
    for (std::size_t r = i < 2 ? 0 : i - 2; r <= i; ++r)
        if (reaches(r)) out.diagonal += lam * row[i - r] * row[i - r];
    if (i >= 2 && reaches(i - 2)) out.first += lam * row[2] * row[1];
    if (i >= 1 && reaches(i - 1)) out.first += lam * row[1] * row[0];
    if (i >= 2 && reaches(i - 2)) out.second = lam * row[2] * row[0];
    return out;
}

PenalizedLeastSquares::PenaltyRow PenalizedLeastSquares::penalty(std::size_t i) const noexcept {
    if (i < 2) return _edges[i];
    return i + 2 >= size() ? _edges[i + 4 - size()] : _interior;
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

// Eliminated right-hand sides are kept in b until the back substitution replaces them. Both
// eliminations run on local copies: as members of objects passed by reference, their state went
// through memory at every row (the stores to b could alias it), which lengthened each chain.
void PenalizedLeastSquares::eliminate_toward_middle(std::span<const double> weights, std::span<const double> y,
                                                    std::span<double> b, Elimination& top, Elimination& bottom) {
    const std::size_t n = size();
    const std::size_t m = middle();
    Elimination from_top = top;
    Elimination from_bottom = bottom;
    bool usable = true;
    // Row i with its penalty entries toward the rows `chain` eliminated before it.
    const auto eliminate = [&](Elimination& chain, std::size_t i, double diagonal, double near, double far) {
        const Elimination::Row row = chain.eliminate(diagonal + weights[i], near, far, weights[i] * y[i]);
        usable &= usable_pivot(row.pivot);
        _factor_first[i] = row.first;
        b[i] = row.rhs;
        _reciprocal_pivot[i] = chain.advance(row);
    };
    const auto down = [&](std::size_t i, double diagonal, double near, double far) {
        eliminate(from_top, i, diagonal, near, far);
    };
    const auto up = [&](std::size_t i, double diagonal, double near, double far) {
        eliminate(from_bottom, i, diagonal, near, far);
    };
    // Seen from below, row i's neighbours are i + 1 and i + 2; past the end the bands hold zeros.
    const auto up_at = [&](std::size_t i) { up(i, penalty(i).diagonal, penalty(i + 1).first, penalty(i + 2).second); };
    // The first two rows from each end have the penalty's edge entries; all rows between, its
    // interior ones.
    const std::size_t edge = std::min<std::size_t>(2, m);
    for (std::size_t k = 0; k < edge; ++k) {
        down(k, penalty(k).diagonal, penalty(k).first, penalty(k).second);
        up_at(n - 1 - k);
    }
    const PenaltyRow inside = _interior;
    for (std::size_t k = edge; k < m; ++k) {
        down(k, inside.diagonal, inside.first, inside.second);
        up(n - 1 - k, inside.diagonal, inside.first, inside.second);
    }
    if (n - 2 - m > m) up_at(m + 2);  // the bottom part has one row more
    if (!usable) throw ValueError("The baseline system is singular.");
    top = from_top;
    bottom = from_bottom;
}

// Each side eliminates its own neighbours of the pair; what is left of the pair's rows is a 2 × 2
// system. Also records the factor entries that tie the pair to its next rows.
void PenalizedLeastSquares::solve_middle_pair(std::span<const double> weights, std::span<const double> y,
                                              std::span<double> b, Elimination& top, Elimination& bottom) {
    const std::size_t m = middle();
    const std::size_t m1 = m + 1;
    const PenaltyRow upper_penalty = penalty(m);
    const PenaltyRow lower_penalty = penalty(m1);
    const double lower_near = penalty(m1 + 1).first;  // toward m + 2, seen from below
    const double below_second = penalty(m + 2).second;   // between m and m + 2
    const Elimination::Row upper = top.eliminate(upper_penalty.diagonal + weights[m], upper_penalty.first,
                                                 upper_penalty.second, weights[m] * y[m]);
    const Elimination::Row lower = bottom.eliminate(lower_penalty.diagonal + weights[m1], lower_near,
                                                    penalty(m1 + 2).second, weights[m1] * y[m1]);
    // Row m + 1 reaches the top part through row m - 1 only, row m the bottom part through m + 2 only.
    const double top_reach = lower_penalty.second * top.reciprocal_near;
    const double bottom_reach = below_second * bottom.reciprocal_near;
    _factor_first[m] = upper.first;
    _factor_first[m1] = lower.first;

    const double pivot = upper.pivot - bottom_reach * below_second;
    const double coupling = (lower_penalty.first - lower_penalty.second * upper.first) - below_second * lower.first;
    const double rhs = upper.rhs - bottom_reach * bottom.rhs_near;
    const double rhs_next = lower.rhs - top_reach * top.rhs_near;
    check_pivot(pivot);
    const double entry = coupling / pivot;
    const double pivot_next = (lower.pivot - top_reach * lower_penalty.second) - entry * coupling;
    check_pivot(pivot_next);
    b[m1] = (rhs_next - entry * rhs) / pivot_next;
    b[m] = rhs / pivot - entry * b[m1];
}

// The two solved neighbours of each direction stay in registers rather than being read back from b.
void PenalizedLeastSquares::substitute_outward(std::span<double> b) const {
    const std::size_t n = size();
    const std::size_t m = middle();
    // Row i's factor entry toward row i + 2 (or i - 2 below the pair) is the band entry between
    // them times row i's reciprocal pivot; outside the pair that entry is always the interior one.
    const double second = _interior.second;
    double above_near = b[m];  // the solved rows next to the one solved next, going up
    double above_far = b[m + 1];
    double below_near = b[m + 1];
    double below_far = b[m];
    const auto up = [&](std::size_t i) {
        const double value =
            (b[i] - second * above_far) * _reciprocal_pivot[i] - _factor_first[i + 1] * above_near;
        b[i] = value;
        above_far = above_near;
        above_near = value;
    };
    const auto down = [&](std::size_t i) {
        const double value =
            (b[i] - second * below_far) * _reciprocal_pivot[i] - _factor_first[i - 1] * below_near;
        b[i] = value;
        below_far = below_near;
        below_near = value;
    };
    for (std::size_t k = 0; k < m; ++k) {
        up(m - 1 - k);
        down(m + 2 + k);
    }
    if (n - 2 - m > m) down(n - 1);
}

}  // namespace elutra::numeric
