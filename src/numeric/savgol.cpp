#include "numeric/savgol.hpp"

#include <map>
#include <string>
#include <utility>

#include <Eigen/Dense>

#include "io/error.hpp"
#include "numeric/simd_fir.hpp"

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

// Rows of weights: the first `half` edge samples within the first window, the last `half` within the
// last window, then the interior evaluation point (the window centre).
RowMajorMatrix filter_weights(std::size_t window_length, std::size_t polyorder) {
    const std::size_t half = window_length / 2;
    Eigen::VectorXd positions(2 * half + 1);
    for (std::size_t k = 0; k < half; ++k) {
        positions[static_cast<Eigen::Index>(k)] = static_cast<double>(k);
        positions[static_cast<Eigen::Index>(half + k)] = static_cast<double>(window_length - half + k);
    }
    positions[static_cast<Eigen::Index>(2 * half)] = (static_cast<double>(window_length) - 1.0) / 2.0;
    return window_projector(window_length, polyorder, positions);
}

// The weights of the filters this thread used last: FID smooths many short stretches with the same
// few windows, and each fit of a 35-sample window costs as much as filtering 5,000 samples.
const RowMajorMatrix& cached_filter_weights(std::size_t window_length, std::size_t polyorder) {
    thread_local std::map<std::pair<std::size_t, std::size_t>, RowMajorMatrix> cache;
    const std::pair key{window_length, polyorder};
    if (const auto found = cache.find(key); found != cache.end()) return found->second;
    constexpr std::size_t kept = 16;
    RowMajorMatrix weights = filter_weights(window_length, polyorder);
    if (cache.size() == kept) cache.clear();
    return cache.emplace(key, std::move(weights)).first->second;
}

// The interior weights of samples at equal distance from the window centre, which are symmetric, so
// each pair shares one multiplication; the middle sample of an odd window counts as a pair of
// itself at half the weight (exactly the same product).
std::vector<double> pair_weights(const double* weights, std::size_t window_length) {
    std::vector<double> pairs;
    for (std::size_t j = 0; j < window_length / 2; ++j) pairs.push_back(0.5 * (weights[j] + weights[window_length - 1 - j]));
    if (window_length % 2 == 1) pairs.push_back(0.5 * weights[window_length / 2]);
    return pairs;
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

    const RowMajorMatrix& weights = cached_filter_weights(window_length, polyorder);
    const auto row = [&](std::size_t r) { return weights.data() + static_cast<Eigen::Index>(r) * weights.cols(); };

    std::vector<double> out;
    out.reserve(n);
    const auto dot = [&](const double* w, std::size_t window_start) {
        double sum = 0.0;
        for (std::size_t j = 0; j < window_length; ++j) sum += w[j] * y[window_start + j];
        return sum;
    };
    for (std::size_t k = 0; k < half; ++k) out.push_back(dot(row(k), 0));
    const std::vector<double> pairs = pair_weights(row(2 * half), window_length);
    append_symmetric_filter(y, {pairs, window_length}, before, n - half, out);
    for (std::size_t k = 0; k < half; ++k) out.push_back(dot(row(half + k), n - window_length));
    return out;
}

}  // namespace elutra::numeric
