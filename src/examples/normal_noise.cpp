#include "examples/normal_noise.hpp"

#include <cmath>
#include <numbers>

namespace elutra::examples {

double NormalNoise::uniform() {
    // 32 random bits centred in their bin: never exactly 0 or 1, so the logarithm below is finite.
    return (static_cast<double>(_engine()) + 0.5) / 4294967296.0;
}

double NormalNoise::normal() {
    if (_spare) {
        const double value = *_spare;
        _spare.reset();
        return value;
    }
    const double radius = std::sqrt(-2.0 * std::log(uniform()));
    const double angle = 2.0 * std::numbers::pi * uniform();
    _spare = radius * std::sin(angle);
    return radius * std::cos(angle);
}

}  // namespace elutra::examples
