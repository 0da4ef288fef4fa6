#pragma once
// Synthetic benchmark inputs, generated identically by peer_scipy.py (same generator, same formulas),
// so both sides time the same operations on the same numbers.

#include <cmath>
#include <cstdint>
#include <vector>

namespace elutra::numeric::bench {

// Approximately normal noise from a linear congruential generator (sum of four uniforms).
class Noise {
public:
    double next(double sigma) {
        double sum = 0.0;
        for (int k = 0; k < 4; ++k) {
            _state = (1103515245ULL * _state + 12345ULL) % 2147483648ULL;
            sum += static_cast<double>(_state) / 2147483648.0;
        }
        return (sum - 2.0) * std::sqrt(3.0) * sigma;
    }

private:
    std::uint64_t _state = 12345;
};

// 30,000 samples over 30 minutes: a curved baseline, 40 Gaussian peaks and noise.
inline std::vector<double> long_trace() {
    Noise noise;
    std::vector<double> y(30000);
    for (std::size_t i = 0; i < y.size(); ++i) {
        const double t = 0.001 * static_cast<double>(i);
        double v = 5.0 + 2.0 * t + 0.1 * t * t;
        for (int k = 0; k < 40; ++k) {
            const double centre = 0.5 + 0.73 * k;
            const double width = 0.01 + 0.002 * (k % 5);
            v += (20.0 + 7.0 * (k % 7)) * std::exp(-(t - centre) * (t - centre) / (2.0 * width * width));
        }
        y[i] = v + noise.next(0.5);
    }
    return y;
}

struct FitProblem {
    std::vector<double> x;
    std::vector<double> y;
    std::vector<double> start;
    std::vector<double> lower;
    std::vector<double> upper;
};

// components Gaussians 0.35 min apart on `samples` points, starts 10 % off, boxed bounds.
inline FitProblem gaussian_problem(int components, std::size_t samples) {
    Noise noise;
    FitProblem problem;
    const double first = 10.0;
    const double span = 0.35 * (components - 1) + 1.2;
    for (std::size_t i = 0; i < samples; ++i) {
        const double t = first - 0.6 + span * static_cast<double>(i) / static_cast<double>(samples - 1);
        double v = 0.0;
        for (int k = 0; k < components; ++k) {
            const double amp = 100.0 + 30.0 * k;
            const double cen = first + 0.35 * k;
            const double wid = 0.08 + 0.01 * k;
            v += amp * std::exp(-(t - cen) * (t - cen) / (2.0 * wid * wid));
        }
        problem.x.push_back(t);
        problem.y.push_back(v + noise.next(2.0));
    }
    for (int k = 0; k < components; ++k) {
        const double cen = first + 0.35 * k;
        problem.start.insert(problem.start.end(), {0.9 * (100.0 + 30.0 * k), cen + 0.02, 1.1 * (0.08 + 0.01 * k)});
        problem.lower.insert(problem.lower.end(), {0.0, cen - 0.15, 0.01});
        problem.upper.insert(problem.upper.end(), {1000.0, cen + 0.15, 0.5});
    }
    return problem;
}

}  // namespace elutra::numeric::bench
