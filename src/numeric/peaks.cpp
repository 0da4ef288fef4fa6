#include "numeric/peaks.hpp"

#include <algorithm>
#include <cmath>

namespace elutra::numeric {
namespace {

struct Bases {
    std::vector<std::size_t> left;
    std::vector<std::size_t> right;
};

// Prominence bases of the local maxima `maxima` (ascending) of a stretch y without NaN.
//
// Between two consecutive maxima the samples fall to one valley and rise again (another turn would be
// another maximum), and they stay below both maxima. A walk from a peak therefore passes whole
// valleys until it meets a higher maximum, and stops on that maximum's flank after passing the
// valley next to it; the lowest sample passed is the lowest valley bottom on the way (the peak itself
// when nothing lower). So one pass over the valleys and, per side, a stack of the maxima not yet
// exceeded, each carrying the lowest point of the stretch it closes, give all bases in O(n).
Bases prominence_bases(std::span<const double> y, const std::vector<std::size_t>& maxima) {
    const std::size_t k = maxima.size();
    const std::size_t n = y.size();
    // Valley v lies left of maximum v (v = k: right of the last one); its lowest sample nearest to
    // the maximum on its right (for left walks) and nearest to the one on its left (right walks).
    std::vector<std::size_t> low_for_left(k + 1);
    std::vector<std::size_t> low_for_right(k + 1);
    std::size_t begin = 0;
    for (std::size_t v = 0; v <= k; ++v) {
        const std::size_t end = v < k ? maxima[v] : n;
        std::size_t nearest_right = begin;
        std::size_t nearest_left = begin;
        for (std::size_t i = begin + 1; i < end; ++i) {
            if (y[i] <= y[nearest_right]) nearest_right = i;
            if (y[i] < y[nearest_left]) nearest_left = i;
        }
        low_for_left[v] = nearest_right;
        low_for_right[v] = nearest_left;
        begin = v < k ? maxima[v] + 1 : n;
    }

    struct Open {
        double value;      // the maximum
        double low_value;  // lowest sample between the next higher maximum and this one
        std::size_t low;
    };
    std::vector<Open> stack;
    stack.reserve(k);
    const auto walk = [&](std::size_t j, std::size_t valley) {
        const double value = y[maxima[j]];
        std::size_t low = valley;  // always below the maximum
        double low_value = y[low];
        // Farther stretches only win when strictly lower: ties go to the sample nearest the peak.
        while (!stack.empty() && stack.back().value <= value) {
            if (stack.back().low_value < low_value) {
                low_value = stack.back().low_value;
                low = stack.back().low;
            }
            stack.pop_back();
        }
        stack.push_back({value, low_value, low});
        return low;
    };
    Bases bases{std::vector<std::size_t>(k), std::vector<std::size_t>(k)};
    for (std::size_t j = 0; j < k; ++j) bases.left[j] = walk(j, low_for_left[j]);
    stack.clear();
    for (std::size_t j = k; j-- > 0;) bases.right[j] = walk(j, low_for_right[j + 1]);
    return bases;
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
            count += static_cast<std::size_t>(y[i - 1] < y[i]) & static_cast<std::size_t>(y[i] > y[i + 1]);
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
    // A NaN is never a peak and ends every walk, so each stretch between NaNs is searched alone.
    for (std::size_t begin = 0; begin < y.size();) {
        if (std::isnan(y[begin])) {
            ++begin;
            continue;
        }
        const std::size_t end = static_cast<std::size_t>(
            std::find_if(y.begin() + static_cast<std::ptrdiff_t>(begin), y.end(), [](double v) { return std::isnan(v); }) -
            y.begin());
        const std::span<const double> stretch = y.subspan(begin, end - begin);
        const std::vector<std::size_t> maxima = local_maxima(stretch);
        const Bases bases = prominence_bases(stretch, maxima);
        for (std::size_t j = 0; j < maxima.size(); ++j) {
            const double height = stretch[maxima[j]];
            if ((search.min_height && !(height >= *search.min_height)) ||
                (search.max_height && !(height <= *search.max_height)))
                continue;
            const double prominence = height - std::max(stretch[bases.left[j]], stretch[bases.right[j]]);
            if (search.min_prominence && !(prominence >= *search.min_prominence)) continue;
            peaks.positions.push_back(begin + maxima[j]);
            peaks.prominences.push_back(prominence);
            peaks.left_bases.push_back(begin + bases.left[j]);
            peaks.right_bases.push_back(begin + bases.right[j]);
        }
        begin = end;
    }
    return peaks;
}

}  // namespace elutra::numeric
