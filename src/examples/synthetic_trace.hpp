#pragma once
// Chromatographic traces built from known peaks: slightly tailing Gaussian peaks on a
// drifting baseline with noise. The peaks are the truth the examples are checked against.

#include <string>
#include <string_view>
#include <vector>

#include "examples/normal_noise.hpp"

namespace elutra::examples {

struct SyntheticPeak {
    std::string compound;
    std::string trace;      // the signal column (or m/z) it appears on
    double amplitude = 0.0;  // signal units; the apex is a little higher when the peak tails
    double center = 0.0;     // minutes
    double sigma = 0.0;      // minutes
    double tailing = 0.0;    // skew shape: > 0 tails to later times, 0 is a plain Gaussian

    // amplitude · exp(-z²) · (1 + erf(tailing · z)), z = (t - center) / (sigma √2).
    [[nodiscard]] double value(double t) const;
    // The exact integral over all times (the erf term is odd and adds nothing).
    [[nodiscard]] double area() const;
    // Time of the maximum.
    [[nodiscard]] double apex() const;
};

struct SyntheticSample {
    std::string name;
    double retention_shift = 0.0;  // minutes the whole run is late against the first sample
    std::vector<SyntheticPeak> peaks;
};

// offset + slope·t + curvature·t²
struct Baseline {
    double offset = 0.0;
    double slope = 0.0;
    double curvature = 0.0;
    [[nodiscard]] double at(double t) const { return offset + (slope + curvature * t) * t; }
};

// Normal noise whose standard deviation is sd + relative · signal.
struct NoiseModel {
    double sd = 0.0;
    double relative = 0.0;
};

// count times from start, step apart.
std::vector<double> time_grid(double start, double step, std::size_t count);

// The sum of the peaks on `trace` at every time: no baseline, no noise.
std::vector<double> noise_free_trace(const std::vector<double>& times, const std::vector<SyntheticPeak>& peaks,
                                     std::string_view trace);

// The measured trace: peaks plus baseline plus noise. With non_negative, values below 0
// are clipped to 0 as a counting detector reports them.
std::vector<double> measured_trace(const std::vector<double>& times, const std::vector<SyntheticPeak>& peaks,
                                   std::string_view trace, const Baseline& baseline, const NoiseModel& noise,
                                   NormalNoise& random, bool non_negative = false);

}  // namespace elutra::examples
