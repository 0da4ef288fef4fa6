#pragma once
// A filter with symmetric window weights (the interior of a Savitzky–Golay smoothing), built for
// several instruction sets and run on the widest one the processor has.

#include <cstddef>
#include <span>
#include <vector>

namespace elutra::numeric {

// A window of `span` samples whose weights are symmetric about its centre: weights[t] belongs to
// samples t and span - 1 - t (for an odd span, the last is the middle sample, at half its weight,
// counted twice). weights.size() == (span + 1) / 2.
struct SymmetricWindow {
    std::span<const double> weights;
    std::size_t span;
};

// Instruction sets the filter is built for, narrowest first.
enum class SimdLevel { portable, avx2, avx512 };

// The levels this processor runs, narrowest first (always at least `portable`).
std::vector<SimdLevel> supported_simd_levels();

// The widest level this processor runs.
SimdLevel widest_simd_level();

// Appends out[i] = Σ_t window.weights[t] · (y[i - before + t] + y[i - before + window.span - 1 - t])
// for i from out.size() up to `end`. The terms are added in the order of t with separate multiplies
// and adds, so every level gives the same bits. The windows must lie within y: out.size() >= before
// and end - before + window.span <= y.size(). `level` must be one of supported_simd_levels().
void append_symmetric_filter(std::span<const double> y, const SymmetricWindow& window, std::size_t before, std::size_t end,
                             std::vector<double>& out, SimdLevel level = widest_simd_level());

}  // namespace elutra::numeric
