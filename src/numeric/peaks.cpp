#include "numeric/peaks.hpp"

#include <algorithm>

namespace elutra::numeric {
namespace {

// For every sample i, the lowest sample met when walking from i towards the start (step = +1 scans
// left to right) until a strictly higher sample or the end, the one nearest i on ties. One pass with
// a stack of the samples not yet exceeded, each holding the lowest point of the stretch it closes,
// so the whole sequence costs O(n) instead of one walk per peak.
template <int step>
std::vector<std::size_t> lowest_reached(std::span<const double> y) {
    const std::size_t n = y.size();
    std::vector<std::size_t> lowest(n);
    std::vector<std::size_t> stack;
    stack.reserve(64);
    for (std::size_t k = 0; k < n; ++k) {
        const std::size_t i = step > 0 ? k : n - 1 - k;
        std::size_t low = i;
        // A NaN never compares <=, so like a higher sample it ends the walk.
        while (!stack.empty() && y[stack.back()] <= y[i]) {
            const std::size_t passed = lowest[stack.back()];
            if (y[passed] < y[low]) low = passed;
            stack.pop_back();
        }
        lowest[i] = low;
        stack.push_back(i);
    }
    return lowest;
}

}  // namespace

std::vector<std::size_t> local_maxima(std::span<const double> y) {
    std::vector<std::size_t> maxima;
    const std::size_t n = y.size();
    if (n < 3) return maxima;
    maxima.resize(n / 2 + 1);  // maxima are at least two samples apart
    std::size_t count = 0;
    const std::size_t last = n - 1;
    std::size_t i = 1;
    while (i < last) {
        // Fast path without branches on the data: a strict maximum is stored, the count advances
        // only when it is one, and the loop stops only where a flat stretch begins.
        for (; i < last && y[i] != y[i + 1]; ++i) {
            maxima[count] = i;
            count += static_cast<std::size_t>(y[i - 1] < y[i] && y[i] > y[i + 1]);
        }
        if (i >= last) break;
        // y[i] == y[i + 1]: a flat stretch, a peak only if it rises into it and falls out of it.
        std::size_t ahead = i + 1;
        while (ahead < last && y[ahead] == y[i]) ++ahead;
        if (y[i - 1] < y[i] && y[ahead] < y[i]) maxima[count++] = (i + ahead - 1) / 2;  // left of two middles
        i = ahead;
    }
    maxima.resize(count);
    return maxima;
}

Peaks find_peaks(std::span<const double> y, const PeakSearch& search) {
    Peaks peaks;
    std::vector<std::size_t> candidates = local_maxima(y);
    std::erase_if(candidates, [&](std::size_t p) {
        return (search.min_height && !(y[p] >= *search.min_height)) ||
               (search.max_height && !(y[p] <= *search.max_height));
    });
    if (candidates.empty()) return peaks;

    const std::vector<std::size_t> left = lowest_reached<+1>(y);
    const std::vector<std::size_t> right = lowest_reached<-1>(y);
    for (const std::size_t p : candidates) {
        const double prominence = y[p] - std::max(y[left[p]], y[right[p]]);
        if (search.min_prominence && !(prominence >= *search.min_prominence)) continue;
        peaks.positions.push_back(p);
        peaks.prominences.push_back(prominence);
        peaks.left_bases.push_back(left[p]);
        peaks.right_bases.push_back(right[p]);
    }
    return peaks;
}

}  // namespace elutra::numeric
