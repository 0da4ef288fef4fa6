#pragma once
// Rounding of the numbers written to the result files.

#include <cmath>

namespace elutra::fid {

// To a number of decimals: scale by a power of ten, round to nearest with ties to even, scale
// back. Non-finite values pass unchanged.
[[nodiscard]] inline double round_decimals(double value, int decimals) {
    if (!std::isfinite(value)) return value;
    const double scale = std::pow(10.0, decimals);
    // nearbyint follows the current rounding mode, which is to-nearest-even unless changed.
    return std::nearbyint(value * scale) / scale;
}

// Rounding to a number of significant digits, for areas: a fixed number of decimals kept too few
// digits of small areas (0.26 % of an area of 0.02 at four decimals). Zero and non-finite values
// pass unchanged.
[[nodiscard]] inline double round_significant(double value, int digits) {
    if (!std::isfinite(value) || value == 0.0) return value;
    const int magnitude = static_cast<int>(std::floor(std::log10(std::abs(value))));
    return round_decimals(value, digits - 1 - magnitude);
}

}  // namespace elutra::fid
