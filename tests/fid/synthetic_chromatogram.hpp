#pragma once
// Synthetic GC-FID chromatograms with known peaks, for accuracy tests and benchmarks.

#include <cmath>
#include <cstdint>
#include <numbers>
#include <string>
#include <vector>

#include "numeric/curve_models.hpp"

namespace elutra::fid::testing {

struct TruePeak {
    std::string label;
    double amp = 0.0;
    double cen = 0.0;
    double sigma = 0.0;
    double alpha = 0.0;  // > 0 tails to later times

    // ∫ amp·exp(-z²)·(1 + erf(alpha·z)) dt: the erf term is odd and integrates to 0.
    [[nodiscard]] double area() const { return amp * sigma * std::sqrt(2.0 * std::numbers::pi); }
    // Time of the curve's maximum, found on a 1e-6 min grid.
    [[nodiscard]] double apex() const {
        double best_t = cen, best = -1.0;
        for (double t = cen - 2 * sigma; t <= cen + 2 * sigma; t += 1e-6) {
            const double v = numeric::skewed_gaussian(t, amp, cen, sigma, alpha);
            if (v > best) best = v, best_t = t;
        }
        return best_t;
    }
};

// Reproducible noise that a script can repeat exactly: the sum of four uniform values of a linear
// congruential generator, scaled to standard deviation sigma.
class Noise {
public:
    explicit Noise(std::uint64_t seed) : _state(seed) {}
    double next(double sigma) {
        double total = 0.0;
        for (int i = 0; i < 4; ++i) {
            _state = (1103515245u * _state + 12345u) % 2147483648u;
            total += static_cast<double>(_state) / 2147483648.0;
        }
        return (total - 2.0) * std::sqrt(3.0) * sigma;
    }

private:
    std::uint64_t _state;
};

struct Chromatogram {
    std::vector<double> time;
    std::vector<double> signal;
    std::vector<TruePeak> peaks;
};

// n-alkanes C16..C32 one minute apart from 8 min, heights in a smooth odd-favoured distribution,
// widths growing with retention, slight tailing, Gaussian noise of noise_sd and a drifting
// baseline, sampled every `step` minutes over 0..30 min.
inline Chromatogram alkane_series(std::uint64_t seed, double noise_sd = 0.2, double step = 0.001) {
    Chromatogram c;
    for (int n = 16; n <= 32; ++n) {
        const double i = n - 16;
        const double height = 30.0 + 150.0 * std::exp(-std::pow((n - 25) / 4.0, 2)) + (n % 2 ? 20.0 : 0.0);
        c.peaks.push_back({"C" + std::to_string(n), height, 8.0 + i, 0.014 + 0.0006 * i, 0.8});
    }
    Noise noise(seed);
    const auto count = static_cast<std::size_t>(30.0 / step) + 1;
    for (std::size_t k = 0; k < count; ++k) {
        const double t = static_cast<double>(k) * step;
        double y = 5.0 + 0.25 * t + 0.004 * t * t + noise.next(noise_sd);
        for (const TruePeak& p : c.peaks) {
            if (std::abs(t - p.cen) < 12 * p.sigma) y += numeric::skewed_gaussian(t, p.amp, p.cen, p.sigma, p.alpha);
        }
        c.time.push_back(t);
        c.signal.push_back(y);
    }
    return c;
}

}  // namespace elutra::fid::testing
