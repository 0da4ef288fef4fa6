#pragma once
// Synthetic chromatograms of known truth for the analysis tests and benchmarks.

#include <cmath>
#include <cstddef>
#include <random>
#include <vector>

#include "numeric/curve_models.hpp"

namespace elutra::analysis::testing {

struct PeakShape {
    double amp;
    double cen;
    double wid;
    double alpha = 0.0;  // skewness; 0 for a Gaussian

    // The skew term integrates to zero, so every shape has the Gaussian's area.
    [[nodiscard]] double area() const { return amp * wid * std::sqrt(2.0 * M_PI); }
};

struct Chromatogram {
    std::vector<double> x;
    std::vector<double> y;
};

// Uniform time axis from t0 in steps of dt; peaks on a linear baseline a + b·t with Gaussian noise.
inline Chromatogram make_chromatogram(std::size_t n, double t0, double dt,
                                      const std::vector<PeakShape>& peaks, double base_a = 0.0,
                                      double base_b = 0.0, double noise = 0.0,
                                      unsigned seed = 7) {
    std::mt19937 rng(seed);
    std::normal_distribution<double> normal(0.0, 1.0);
    Chromatogram c{std::vector<double>(n), std::vector<double>(n)};
    for (std::size_t i = 0; i < n; ++i) {
        const double t = t0 + static_cast<double>(i) * dt;
        double v = base_a + base_b * t;
        for (const auto& p : peaks) {
            v += numeric::skewed_gaussian(t, p.amp, p.cen, p.wid, p.alpha);
        }
        c.x[i] = t;
        c.y[i] = v + (noise > 0.0 ? noise * normal(rng) : 0.0);
    }
    return c;
}

// Adds an exponentially tailing peak of the given area: a Gaussian (centre, sigma) convolved with
// exp(-t / tau) / tau.
inline void add_tailing_peak(Chromatogram& c, double area, double centre, double sigma, double tau) {
    const double k = sigma / tau;
    for (std::size_t i = 0; i < c.x.size(); ++i) {
        const double z = (c.x[i] - centre) / sigma;
        c.y[i] += area / (2.0 * tau) * std::exp(0.5 * k * k - k * z) * std::erfc((k - z) / std::sqrt(2.0));
    }
}

}  // namespace elutra::analysis::testing
