#include "numeric/savgol.hpp"

#include <algorithm>
#include <string>

#include <Eigen/Dense>

#include "io/error.hpp"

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

// Blocks small enough to stay in the first-level cache, one pass over the block per pair of weights,
// which the compiler vectorises. Output sample i takes y[i - before + j] · weights[j]; the weights of
// the window centre are symmetric, so samples at equal distance share one multiplication.
void smooth_interior(std::span<const double> y, const double* weights, std::size_t window_length,
                     std::size_t first, std::size_t end, std::size_t before, std::vector<double>& out) {
    constexpr std::size_t block = 512;
    for (std::size_t begin = first; begin < end; begin += block) {
        const std::size_t count = std::min(block, end - begin);
        double* target = out.data() + begin;
        const double* window = y.data() + (begin - before);
        for (std::size_t j = 0; j < window_length / 2; ++j) {
            const double w = 0.5 * (weights[j] + weights[window_length - 1 - j]);
            const double* near = window + j;
            const double* far = window + (window_length - 1 - j);
            for (std::size_t k = 0; k < count; ++k) target[k] += w * (near[k] + far[k]);
        }
        if (window_length % 2 == 1) {
            const double w = weights[window_length / 2];
            const double* middle = window + window_length / 2;
            for (std::size_t k = 0; k < count; ++k) target[k] += w * middle[k];
        }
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

    std::vector<double> out(n);
    const auto dot = [&](const double* w, std::size_t window_start) {
        double sum = 0.0;
        for (std::size_t j = 0; j < window_length; ++j) sum += w[j] * y[window_start + j];
        return sum;
    };
    for (std::size_t k = 0; k < half; ++k) {
        out[k] = dot(row(k), 0);
        out[n - half + k] = dot(row(half + k), n - window_length);
    }
    smooth_interior(y, row(2 * half), window_length, half, n - half, before, out);
    return out;
}

}  // namespace elutra::numeric
