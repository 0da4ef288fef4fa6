/*
 * Skips traces too short to process, then finds shoulders from the signal together with its
 * smoothed copy.
 */
#include "analysis/shoulders.hpp"

#include "analysis/conditioning.hpp"
#include "numeric/shoulders.hpp"

namespace elutra::analysis {

std::vector<std::size_t> find_shoulders(std::span<const double> y, std::span<const std::size_t> peaks,
                                        double threshold, const SmoothingParams& smoothing, double significance) {
    // With a window of 5, any trace under 23 samples yields no shoulders.
    if (y.size() < 4 * smoothing.window + 3) {
        return {};
    }
    return numeric::find_shoulders(y, smooth_trace(y, smoothing), peaks, threshold, smoothing.window, smoothing.order,
                                   significance);
}

}  // namespace elutra::analysis
