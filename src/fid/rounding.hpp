#pragma once
// Rounding to a number of decimals: scale by a power of ten, round to nearest with ties to even,
// scale back. Non-finite values pass unchanged.

#include <cmath>

namespace elutra::fid {

[[nodiscard]] inline double round_decimals(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    const double scale = std::pow(10.0, decimals);
    // nearbyint follows the current rounding mode, which is to-nearest-even unless changed.
    return std::nearbyint(value * scale) / scale;
}

}  // namespace elutra::fid
