/*
 * Fits an asymmetric least-squares baseline by solving a penalised least-squares system over and
 * over, first filling non-finite samples by interpolation. Each pass reweights the samples by the
 * sign of their residual against the new baseline. The PenalizedLeastSquares system is built once
 * and solved into a reused buffer each pass. The final weights and a convergence record are
 * returned with the baseline.
 */
#include "numeric/asls_baseline.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

#include "io/error.hpp"
#include "numeric/baseline_estimate.hpp"
#include "numeric/penalized_least_squares.hpp"

namespace elutra::numeric {
namespace {

double euclidean_norm(std::span<const double> v) {
    double sum = 0.0;
    for (const double value : v) {
        sum += value * value;
    }
    return std::sqrt(sum);
}

}  // namespace

std::vector<double> interpolate_gaps(std::span<const double> y) {
    std::vector<double> out(y.begin(), y.end());
    std::vector<std::size_t> finite;
    for (std::size_t i = 0; i < y.size(); ++i) {
        if (std::isfinite(y[i])) {
            finite.push_back(i);
        }
    }
    if (finite.empty()) {
        throw ValueError("The signal has no finite value, so no baseline can be estimated.");
    }
    if (finite.size() == y.size()) {
        return out;
    }
    // One cursor walks the finite positions alongside i, so every gap is filled in a single pass.
    std::size_t next = 0;  // first finite position >= i
    for (std::size_t i = 0; i < y.size(); ++i) {
        while (next < finite.size() && finite[next] < i) {
            ++next;
        }
        if (next < finite.size() && finite[next] == i) {
            continue;
        }
        // next == 0 means no finite sample precedes i, so the first finite value is repeated. next
        // == finite.size() means none follows, so the last one is repeated.
        if (next == 0) {
            out[i] = y[finite.front()];
        } else if (next == finite.size()) {
            out[i] = y[finite.back()];
        } else {
            const std::size_t a = finite[next - 1];
            const std::size_t b = finite[next];
            // Example: with finite samples at 2 and 5 and i = 3, t = 1/3, so out[3] = y[2] + (y[5]
            // - y[2]) / 3.
            const double t = static_cast<double>(i - a) / static_cast<double>(b - a);
            out[i] = y[a] + t * (y[b] - y[a]);
        }
    }
    return out;
}

AslsBaseline asls_baseline(std::span<const double> y_in, double lam, double p,
                             std::size_t max_iter, double conv_thresh) {
    if (!(p >= 0.0 && p <= 1.0)) throw ValueError("The asymmetry weight p must lie between 0 and 1.");
    if (!(conv_thresh >= 0.0)) throw ValueError("The convergence threshold must not be negative.");
    const std::size_t n = y_in.size();
    // Below three samples no system is solved: the samples themselves are the baseline, reported
    // as converged after zero passes with unit weights.
    if (n < 3) {
        AslsBaseline result{{y_in.begin(), y_in.end()}, {0, true, 0.0, std::vector<double>(n, 1.0)}};
        clip_negative(result.baseline);
        return result;
    }
    const std::vector<double> y = interpolate_gaps(y_in);
    numeric::PenalizedLeastSquares system(n, lam);
    std::vector<double> w(n, 1.0);
    std::vector<double> b = y;
    std::vector<double> b_new(n);  // solved into, then swapped with b: no allocation per iteration
    std::vector<double> change(n);
    // iterations starts at max_iter and converged at false, so a run that never meets the
    // threshold reports every pass as spent.
    AslsInfo info{max_iter, false, 0.0, {}};
    for (std::size_t it = 1; it <= max_iter; ++it) {
        system.solve(w, y, b_new);
        for (std::size_t i = 0; i < n; ++i) {
            // The clamp keeps every weight at least 1e-6, so p = 0 or p = 1 never drops a sample
            // from the fit entirely.
            w[i] = std::clamp(y[i] - b_new[i] > 0.0 ? p : 1.0 - p, 1e-06, 1.0);
            change[i] = b_new[i] - b[i];
        }
        // Relative change against the previous baseline; the 1e-12 keeps the ratio finite when
        // that baseline is all zero.
        const double delta = euclidean_norm(change) / (euclidean_norm(b) + 1e-12);
        std::swap(b, b_new);
        info.last_delta = delta;
        if (delta < conv_thresh) {
            info.iterations = it;
            info.converged = true;
            break;
        }
    }
    // These weights come from the residuals of the last solved baseline.
    info.weights = w;
    clip_negative(b);
    return {std::move(b), std::move(info)};
}

}  // namespace elutra::numeric
