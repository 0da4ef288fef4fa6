#include "numeric/simd_fir.hpp"

#include <algorithm>
#include <cstring>

// Per-instruction-set builds need GCC's or Clang's target attribute and their processor checks.
#if defined(__x86_64__) && (defined(__GNUC__) || defined(__clang__))
#define ELUTRA_X86_LEVELS 1
#else
#define ELUTRA_X86_LEVELS 0
#endif

namespace elutra::numeric {
namespace {

// Eight samples side by side, one per lane: one AVX-512 register, two AVX2 or four SSE2 ones.
using Lanes = double __attribute__((vector_size(64)));
constexpr std::size_t lanes = 8;

// Sample r of every lane's run. The alignment is spelled out: outside AVX-512 code GCC gives the
// vector type only 16 bytes, while the AVX-512 build moves rows with aligned loads and stores.
struct alignas(64) Row {
    Lanes lanes;
};

// Outputs per lane in one chunk: its input rows (128 plus the window) and its eight rows of sums
// stay in the first-level cache.
constexpr std::size_t lane_length = 128;

// Loads and stores by reference: a vector returned by value would take a different calling
// convention in each instruction set's build.
[[gnu::always_inline]] inline void load(Lanes& to, const double* from) { std::memcpy(&to, from, sizeof to); }

[[gnu::always_inline]] inline void store(double* to, const Lanes& v) { std::memcpy(to, &v, sizeof v); }

// Lane l of row r moves to lane r of row l.
[[gnu::always_inline]] inline void transpose(Lanes (&rows)[lanes]) {
    Lanes pairs[lanes];
    for (std::size_t r = 0; r < lanes; r += 2) {
        pairs[r] = __builtin_shufflevector(rows[r], rows[r + 1], 0, 8, 2, 10, 4, 12, 6, 14);
        pairs[r + 1] = __builtin_shufflevector(rows[r], rows[r + 1], 1, 9, 3, 11, 5, 13, 7, 15);
    }
    Lanes quads[lanes];
    for (std::size_t r = 0; r < lanes; r += 4) {
        for (std::size_t j = 0; j < 2; ++j) {
            quads[r + j] = __builtin_shufflevector(pairs[r + j], pairs[r + j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            quads[r + j + 2] = __builtin_shufflevector(pairs[r + j], pairs[r + j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    }
    for (std::size_t j = 0; j < 4; ++j) {
        rows[j] = __builtin_shufflevector(quads[j], quads[j + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        rows[j + 4] = __builtin_shufflevector(quads[j], quads[j + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// Lays the eight runs window[l·length ...] side by side: row r holds sample r of every run.
[[gnu::always_inline]] inline void gather_rows(const double* window, std::size_t length, std::size_t count,
                                               Row* rows) {
    std::size_t r = 0;
    for (; r + lanes <= count; r += lanes) {
        Lanes block[lanes];
        for (std::size_t l = 0; l < lanes; ++l) load(block[l], window + l * length + r);
        transpose(block);
        for (std::size_t k = 0; k < lanes; ++k) rows[r + k].lanes = block[k];
    }
    for (; r < count; ++r)
        for (std::size_t l = 0; l < lanes; ++l) rows[r].lanes[l] = window[l * length + r];
}

// Sums of `group` consecutive rows at once, each an independent chain of adds in pair order. From
// one pair to the next the near rows move one row on and the far rows one row back, so each pair
// loads one new row of each and keeps the rest in registers, and every load is an aligned row
// rather than eight samples straddling cache lines.
constexpr std::size_t group = 4;

[[gnu::always_inline]] inline void sum_rows(const Row* rows, const SymmetricWindow& window, Lanes* sums) {
    Lanes near[group];
    Lanes far[group];
#pragma GCC unroll 4
    for (std::size_t k = 0; k < group; ++k) {
        near[k] = rows[k].lanes;
        far[k] = rows[k + window.span - 1].lanes;
        sums[k] = window.weights[0] * (near[k] + far[k]);
    }
    for (std::size_t t = 1; t < window.weights.size(); ++t) {
#pragma GCC unroll 4
        for (std::size_t k = 0; k + 1 < group; ++k) {
            near[k] = near[k + 1];
            far[group - 1 - k] = far[group - 2 - k];
        }
        near[group - 1] = rows[group - 1 + t].lanes;
        far[0] = rows[window.span - 1 - t].lanes;
        const double weight = window.weights[t];
#pragma GCC unroll 4
        for (std::size_t k = 0; k < group; ++k) sums[k] += weight * (near[k] + far[k]);
    }
}

// Eight consecutive outputs of every lane per step, turned back into runs of each lane.
[[gnu::always_inline]] inline void filter_rows(const Row* rows, const SymmetricWindow& window, std::size_t length,
                                               double* out) {
    for (std::size_t r = 0; r < length; r += lanes) {
        Lanes sums[lanes];
        for (std::size_t k = 0; k < lanes; k += group) sum_rows(rows + r + k, window, sums + k);
        transpose(sums);
        for (std::size_t l = 0; l < lanes; ++l) store(out + l * length + r, sums[l]);
    }
}

double filtered_sample(const double* samples, const SymmetricWindow& window) {
    const std::size_t last = window.span - 1;
    double sum = window.weights[0] * (samples[0] + samples[last]);
    for (std::size_t t = 1; t < window.weights.size(); ++t) sum += window.weights[t] * (samples[t] + samples[last - t]);
    return sum;
}

// Chunks of eight lanes, each lane a run of consecutive outputs (a multiple of eight long); the
// last few outputs one at a time. Inlined into each instruction set's build.
[[gnu::always_inline]] inline void append_filtered(std::span<const double> y, const SymmetricWindow& window, std::size_t before,
                                                   std::size_t end, std::vector<double>& out) {
    std::vector<Row> rows(lane_length + window.span - 1);
    for (std::size_t first = out.size(); end - first >= lanes * lanes; first = out.size()) {
        const std::size_t length = std::min(lane_length, (end - first) / (lanes * lanes) * lanes);
        gather_rows(y.data() + first - before, length, length + window.span - 1, rows.data());
        // Grown chunk by chunk so the zeros the vector writes are still in the cache when overwritten.
        out.resize(first + lanes * length);
        filter_rows(rows.data(), window, length, out.data() + first);
    }
    for (std::size_t i = out.size(); i < end; ++i) out.push_back(filtered_sample(y.data() + i - before, window));
}

void append_portable(std::span<const double> y, const SymmetricWindow& window, std::size_t before,
                     std::size_t end, std::vector<double>& out) {
    append_filtered(y, window, before, end, out);
}

#if ELUTRA_X86_LEVELS
[[gnu::target("avx2")]] void append_avx2(std::span<const double> y, const SymmetricWindow& window,
                                         std::size_t before, std::size_t end, std::vector<double>& out) {
    append_filtered(y, window, before, end, out);
}

[[gnu::target("avx512f")]] void append_avx512(std::span<const double> y, const SymmetricWindow& window,
                                              std::size_t before, std::size_t end, std::vector<double>& out) {
    append_filtered(y, window, before, end, out);
}
#endif

}  // namespace

std::vector<SimdLevel> supported_simd_levels() {
    std::vector<SimdLevel> levels{SimdLevel::portable};
#if ELUTRA_X86_LEVELS
    if (__builtin_cpu_supports("avx2")) levels.push_back(SimdLevel::avx2);
    if (__builtin_cpu_supports("avx512f")) levels.push_back(SimdLevel::avx512);
#endif
    return levels;
}

SimdLevel widest_simd_level() {
    static const SimdLevel widest = supported_simd_levels().back();
    return widest;
}

void append_symmetric_filter(std::span<const double> y, const SymmetricWindow& window, std::size_t before,
                             std::size_t end, std::vector<double>& out, SimdLevel level) {
    switch (level) {
#if ELUTRA_X86_LEVELS
        case SimdLevel::avx512: return append_avx512(y, window, before, end, out);
        case SimdLevel::avx2: return append_avx2(y, window, before, end, out);
#endif
        default: return append_portable(y, window, before, end, out);
    }
}

}  // namespace elutra::numeric
