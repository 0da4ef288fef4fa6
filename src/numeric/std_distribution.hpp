#pragma once
// Standard-deviation-distribution classification of baseline points (Wang et al., Anal. Chem. 2013).

#include <cstddef>
#include <span>
#include <vector>

namespace elutra::numeric {

struct StdDistributionSettings {
    std::size_t half_window = 45;        // rolling window of 2 · half_window + 1 samples
    double num_std = 1.1;                // peak when the rolling deviation exceeds num_std · noise
    std::size_t fill_half_window = 3;    // peak regions are widened by this many samples per side
};

// Classifies every sample of y; true marks a baseline point, false a peak point.
// 1. Rolling sample standard deviation (divisor n - 1) over 2h+1 samples of y padded by reflection
//    at both ends (the edge sample is not repeated: [y2, y1 | y0, y1, y2, ...]).
// 2. Noise level: start from the median of all rolling deviations; repeatedly take the median of the
//    deviations below twice the current level until it changes by less than 0.1 % (relative).
// 3. Samples whose rolling deviation exceeds num_std · noise are peak points; every peak point also
//    marks fill_half_window samples on each side. All other samples are baseline points.
// Reflection repeats as often as needed when y is shorter than the window. Empty y gives an empty
// mask; y with a non-finite sample is a ValueError.
std::vector<bool> std_distribution_mask(std::span<const double> y,
                                        const StdDistributionSettings& settings = {});

}  // namespace elutra::numeric
