#include "numeric/savgol.hpp"

#include <algorithm>
#include <string>

#include <Eigen/Dense>

#include "io/error.hpp"

// Clones per instruction set are picked at load time through ifuncs, which GCC and Clang offer on
// x86-64 ELF systems; elsewhere the one portable version is built.
#if defined(__x86_64__) && defined(__ELF__) && __has_cpp_attribute(gnu::target_clones)
#define ELUTRA_VECTOR_CLONES [[gnu::target_clones("avx512f", "avx2", "default")]]
#else
#define ELUTRA_VECTOR_CLONES
#endif

namespace elutra::numeric {
namespace {

// Least-squares projector of a window: row k of the result, dotted with the window's samples, gives
// the fitted polynomial at window offset `positions[k]`. The powers use the offset from the window
// centre scaled to [-1, 1], which keeps long windows well conditioned.
Eigen::MatrixXd window_projector(std::size_t window_length, std::size_t polyorder,
                                 const Eigen::VectorXd& positions) {
    const double centre = (static_cast<double>(window_length) - 1.0) / 2.0;
    const double scale = centre > 0.0 ? centre : 1.0;
    const auto powers = [&](const Eigen::VectorXd& t) {
        Eigen::MatrixXd v(t.size(), polyorder + 1);
        for (Eigen::Index i = 0; i < t.size(); ++i) {
            const double u = (t[i] - centre) / scale;
            double p = 1.0;
            for (std::size_t j = 0; j <= polyorder; ++j, p *= u) v(i, static_cast<Eigen::Index>(j)) = p;
        }
        return v;
    };
    const Eigen::MatrixXd a = powers(Eigen::VectorXd::LinSpaced(static_cast<Eigen::Index>(window_length), 0.0,
                                                                static_cast<double>(window_length) - 1.0));
    // (AᵀA)⁻¹Aᵀ by a rank-revealing QR; the design matrix has full column rank as polyorder < length.
    const Eigen::MatrixXd solve = a.colPivHouseholderQr().solve(
        Eigen::MatrixXd::Identity(static_cast<Eigen::Index>(window_length),
                                  static_cast<Eigen::Index>(window_length)));
    return powers(positions) * solve;
}

using RowMajorMatrix = Eigen::Matrix<double, Eigen::Dynamic, Eigen::Dynamic, Eigen::RowMajor>;

// One term of the window sum: weight · (y[near + k] + y[far + k]) for output k of a block.
struct Term {
    double weight;
    std::size_t near;
    std::size_t far;
};

// Adds Count terms to a block (or writes them, on the first pass), in term order, so the sum is
// the same as term by term while the block is loaded and stored once per Count terms. Inlined,
// so that it is compiled for the instruction set of each clone of its caller.
template <std::size_t Count>
[[gnu::always_inline]] inline void add_terms(double* target, std::size_t count, const double* window, const Term* terms,
                                             bool first) {
    double weight[Count];
    const double* near[Count];
    const double* far[Count];
    for (std::size_t t = 0; t < Count; ++t) {
        weight[t] = terms[t].weight;
        near[t] = window + terms[t].near;
        far[t] = window + terms[t].far;
    }
    const auto add = [&](double sum, std::size_t k) {
        for (std::size_t t = 0; t < Count; ++t) sum += weight[t] * (near[t][k] + far[t][k]);
        return sum;
    };
    // Two loops: a conditional load of the target keeps the vectoriser out.
    if (first) {
        for (std::size_t k = 0; k < count; ++k) target[k] = add(0.0, k);
    } else {
        for (std::size_t k = 0; k < count; ++k) target[k] = add(target[k], k);
    }
}

// Adds as many of the remaining terms as one pass takes (at most Count); returns how many.
template <std::size_t Count>
[[gnu::always_inline]] inline std::size_t add_some_terms(std::size_t remaining, double* target, std::size_t count,
                                                         const double* window, const Term* terms, bool first) {
    if constexpr (Count > 1) {
        if (remaining < Count) return add_some_terms<Count - 1>(remaining, target, count, window, terms, first);
    }
    add_terms<Count>(target, count, window, terms, first);
    return Count;
}

// More terms per pass means more input streams than the vectoriser handles well (six made a
// 35-sample window 2.5 times slower); five covers a whole 9-sample window in one pass.
constexpr std::size_t max_terms_per_pass = 5;

// Blocks small enough to stay in the first-level cache, one pass over the block per five terms,
// which the compiler vectorises. Output sample i takes y[i - before + j] · weights[j]; the weights of
// the window centre are symmetric, so samples at equal distance share one multiplication, and the
// middle sample counts as a pair of itself at half the weight (exactly the same product). Built for
// AVX-512 and AVX2 as well, chosen at run time; no fused multiply-add (the file is compiled without
// contraction), so every processor gives the same result. Blocks are appended to `out` and written
// while still in the cache, rather than zeroing the whole output first.
ELUTRA_VECTOR_CLONES
void smooth_interior(std::span<const double> y, const double* weights, std::size_t window_length,
                     std::size_t first, std::size_t end, std::size_t before, std::vector<double>& out) {
    // out holds the `first` samples before the interior.
    std::vector<Term> terms;
    for (std::size_t j = 0; j < window_length / 2; ++j)
        terms.push_back({0.5 * (weights[j] + weights[window_length - 1 - j]), j, window_length - 1 - j});
    if (window_length % 2 == 1)
        terms.push_back({0.5 * weights[window_length / 2], window_length / 2, window_length / 2});
    constexpr std::size_t block = 512;
    for (std::size_t begin = first; begin < end; begin += block) {
        const std::size_t count = std::min(block, end - begin);
        const double* window = y.data() + (begin - before);
        out.resize(begin + count);
        for (std::size_t t = 0; t < terms.size();)
            t += add_some_terms<max_terms_per_pass>(terms.size() - t, out.data() + begin, count, window,
                                                    terms.data() + t, t == 0);
    }
}

}  // namespace

std::vector<double> savgol_filter(std::span<const double> y, std::size_t window_length,
                                  std::size_t polyorder) {
    if (window_length == 0) throw ValueError("The smoothing window length must be at least 1.");
    if (polyorder >= window_length)
        throw ValueError("The smoothing polynomial order (" + std::to_string(polyorder) +
                         ") must be less than the window length (" + std::to_string(window_length) + ").");
    if (window_length > y.size())
        throw ValueError("The smoothing window (" + std::to_string(window_length) +
                         " samples) is longer than the data (" + std::to_string(y.size()) + " samples).");

    const std::size_t n = y.size();
    const std::size_t half = window_length / 2;
    const std::size_t before = (window_length - 1) / 2;  // window samples before the output sample

    // Rows of weights: the first `half` edge samples within the first window, the last `half` within
    // the last window, then the interior evaluation point (the window centre).
    Eigen::VectorXd positions(2 * half + 1);
    for (std::size_t k = 0; k < half; ++k) {
        positions[static_cast<Eigen::Index>(k)] = static_cast<double>(k);
        positions[static_cast<Eigen::Index>(half + k)] = static_cast<double>(window_length - half + k);
    }
    positions[static_cast<Eigen::Index>(2 * half)] = (static_cast<double>(window_length) - 1.0) / 2.0;
    const RowMajorMatrix weights = window_projector(window_length, polyorder, positions);
    const auto row = [&](std::size_t r) { return weights.data() + static_cast<Eigen::Index>(r) * weights.cols(); };

    std::vector<double> out;
    out.reserve(n);
    const auto dot = [&](const double* w, std::size_t window_start) {
        double sum = 0.0;
        for (std::size_t j = 0; j < window_length; ++j) sum += w[j] * y[window_start + j];
        return sum;
    };
    for (std::size_t k = 0; k < half; ++k) out.push_back(dot(row(k), 0));
    smooth_interior(y, row(2 * half), window_length, half, n - half, before, out);
    for (std::size_t k = 0; k < half; ++k) out.push_back(dot(row(half + k), n - window_length));
    return out;
}

}  // namespace elutra::numeric
