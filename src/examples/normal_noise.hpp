#pragma once
// Reproducible Gaussian noise. std::mt19937's output is fixed by the standard, but
// std::normal_distribution's algorithm is not, so the normal draws are made here
// (Box-Muller) and the examples do not change with the standard library's version.

#include <cstdint>
#include <optional>
#include <random>

namespace elutra::examples {

class NormalNoise {
public:
    explicit NormalNoise(std::uint32_t seed) : _engine(seed) {}

    // Uniform in the open interval (0, 1).
    double uniform();
    // Standard normal.
    double normal();
    double normal(double mean, double sd) { return mean + sd * normal(); }

private:
    std::mt19937 _engine;
    std::optional<double> _spare;
};

}  // namespace elutra::examples
