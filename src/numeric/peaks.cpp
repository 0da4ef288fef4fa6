#include "numeric/peaks.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

namespace elutra::numeric {
namespace {

// The local maxima of a stretch without NaN and, when no two neighbouring samples are equal, its
// strict local minima, found in one pass.
struct TurningPoints {
    std::vector<std::size_t> maxima;
    std::vector<std::size_t> minima;  // only filled when !flat
    bool flat = false;                // two neighbouring samples are equal somewhere
};

TurningPoints turning_points(std::span<const double> y) {
    TurningPoints turns;
    const std::size_t n = y.size();
    if (n < 3) return turns;
    // Turning points alternate, so neither kind is more than half the samples; the buffers are
    // written ahead of the counts and trimmed at the end.
    turns.maxima.resize(n / 2 + 1);
    turns.minima.resize(n / 2 + 1);
    std::size_t maxima = 0;
    std::size_t minima = 0;
    turns.flat = y[0] == y[1];
    const std::size_t last = n - 1;
    std::size_t i = 1;
    while (i < last) {
        // Fast path without branches on the data: the counts advance only at a turning point, and
        // the loop stops only where a flat stretch begins.
        for (; i < last && y[i] != y[i + 1]; ++i) {
            const bool rises_in = y[i - 1] < y[i];
            const bool falls_out = y[i] > y[i + 1];
            turns.maxima[maxima] = i;
            turns.minima[minima] = i;
            maxima += static_cast<std::size_t>(rises_in & falls_out);
            minima += static_cast<std::size_t>(!rises_in & !falls_out);
        }
        if (i >= last) break;
        // y[i] == y[i + 1]: a flat stretch, a peak only if it rises into it and falls out of it.
        turns.flat = true;
        std::size_t ahead = i + 1;
        while (ahead < last && y[ahead] == y[i]) ++ahead;
        if (y[i - 1] < y[i] && y[ahead] < y[i]) turns.maxima[maxima++] = (i + ahead - 1) / 2;  // left of two middles
        i = ahead;
    }
    turns.maxima.resize(maxima);
    turns.minima.resize(turns.flat ? 0 : minima);
    return turns;
}

// Lowest sample of each valley: valley v lies left of maximum v (v = k: right of the last one).
struct ValleyLows {
    std::vector<std::size_t> for_left;   // nearest to the maximum on its right, for walks to the left
    std::vector<std::size_t> for_right;  // nearest to the maximum on its left, for walks to the right
};

// Between two consecutive maxima the samples fall to one valley and rise again (another turn would
// be another maximum). Without equal neighbours that valley is a single strict minimum; the end
// valleys hold one when the stretch first falls (or last rises), else their end sample is lowest.
ValleyLows valley_lows_from_minima(const TurningPoints& turns, std::size_t n) {
    const std::size_t k = turns.maxima.size();
    const std::size_t before_first = !turns.minima.empty() && turns.minima[0] < turns.maxima[0] ? 1 : 0;
    std::vector<std::size_t> lows(k + 1);
    lows[0] = before_first == 1 ? turns.minima[0] : 0;
    for (std::size_t v = 1; v < k; ++v) lows[v] = turns.minima[before_first + v - 1];
    const std::size_t after_last = before_first + k - 1;
    lows[k] = after_last < turns.minima.size() ? turns.minima[after_last] : n - 1;
    return {lows, lows};
}

// Valleys with flat stretches: each is scanned for its lowest samples, keeping ties apart by side.
ValleyLows valley_lows_by_scan(std::span<const double> y, const std::vector<std::size_t>& maxima) {
    const std::size_t k = maxima.size();
    const std::size_t n = y.size();
    ValleyLows lows{std::vector<std::size_t>(k + 1), std::vector<std::size_t>(k + 1)};
    std::size_t begin = 0;
    for (std::size_t v = 0; v <= k; ++v) {
        const std::size_t end = v < k ? maxima[v] : n;
        std::size_t nearest_right = begin;
        std::size_t nearest_left = begin;
        for (std::size_t i = begin + 1; i < end; ++i) {
            if (y[i] <= y[nearest_right]) nearest_right = i;
            if (y[i] < y[nearest_left]) nearest_left = i;
        }
        lows.for_left[v] = nearest_right;
        lows.for_right[v] = nearest_left;
        begin = v < k ? maxima[v] + 1 : n;
    }
    return lows;
}

struct Bases {
    std::vector<std::size_t> left;
    std::vector<std::size_t> right;
};

// A walk from a peak passes whole valleys until it meets a higher maximum, and stops on that
// maximum's flank after passing the valley next to it; the lowest sample passed is the lowest valley
// bottom on the way. So, per side, a stack of the maxima not yet exceeded, each carrying the lowest
// point of the stretch it closes, gives all bases in O(n).
Bases prominence_bases(std::span<const double> y, const std::vector<std::size_t>& maxima, const ValleyLows& lows) {
    const std::size_t k = maxima.size();
    struct Open {
        double value;      // the maximum
        double low_value;  // lowest sample between the next higher maximum and this one
        std::size_t low;
    };
    // Slot 0 is a place holder below the bottom of the stack.
    const auto stack = std::make_unique_for_overwrite<Open[]>(k + 1);
    std::size_t top = 0;
    const auto walk = [&](std::size_t j, std::size_t valley) {
        const double value = y[maxima[j]];
        std::size_t low = valley;  // always below the maximum
        double low_value = y[low];
        // Farther stretches only win when strictly lower: ties go to the sample nearest the peak.
        for (; top > 0 && stack[top].value <= value; --top) {
            if (stack[top].low_value < low_value) {
                low_value = stack[top].low_value;
                low = stack[top].low;
            }
        }
        stack[++top] = {value, low_value, low};
        return low;
    };
    Bases bases{std::vector<std::size_t>(k), std::vector<std::size_t>(k)};
    for (std::size_t j = 0; j < k; ++j) bases.left[j] = walk(j, lows.for_left[j]);
    top = 0;
    for (std::size_t j = k; j-- > 0;) bases.right[j] = walk(j, lows.for_right[j + 1]);
    return bases;
}

}  // namespace

std::vector<std::size_t> local_maxima(std::span<const double> y) {
    return turning_points(y).maxima;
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
        const TurningPoints turns = turning_points(stretch);
        const std::vector<std::size_t>& maxima = turns.maxima;
        if (maxima.empty()) {
            begin = end;
            continue;
        }
        const ValleyLows lows = turns.flat ? valley_lows_by_scan(stretch, maxima)
                                           : valley_lows_from_minima(turns, stretch.size());
        const Bases bases = prominence_bases(stretch, maxima, lows);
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
