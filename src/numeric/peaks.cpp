#include "numeric/peaks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace elutra::numeric {
namespace {

// The local maxima of a stretch without NaN and, when no two neighbouring samples are equal, its
// strict local minima, found in one pass.
struct TurningPoints {
    // Written ahead of the counts, so only the first maxima_count (minima_count) entries are turning
    // points. The buffers keep their length between calls: trimmed, they were zeroed again by
    // every call's resize, a tenth of a search on long signals.
    std::vector<std::size_t> maxima_buffer;
    std::vector<std::size_t> minima_buffer;
    std::size_t maxima_count = 0;
    std::size_t minima_count = 0;  // 0 when flat
    bool flat = false;             // two neighbouring samples are equal somewhere

    [[nodiscard]] std::span<const std::size_t> maxima() const { return {maxima_buffer.data(), maxima_count}; }
    [[nodiscard]] std::span<const std::size_t> minima() const { return {minima_buffer.data(), minima_count}; }
};

void find_turning_points(std::span<const double> y, TurningPoints& turns) {
    turns.maxima_count = 0;
    turns.minima_count = 0;
    turns.flat = false;
    const std::size_t n = y.size();
    if (n < 3) return;
    // Turning points alternate, so neither kind is more than half the samples.
    if (turns.maxima_buffer.size() < n / 2 + 1) {
        turns.maxima_buffer.resize(n / 2 + 1);
        turns.minima_buffer.resize(n / 2 + 1);
    }
    std::size_t* const maxima_at = turns.maxima_buffer.data();
    std::size_t* const minima_at = turns.minima_buffer.data();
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
            maxima_at[maxima] = i;
            minima_at[minima] = i;
            maxima += static_cast<std::size_t>(rises_in & falls_out);
            minima += static_cast<std::size_t>(!rises_in & !falls_out);
        }
        if (i >= last) break;
        // y[i] == y[i + 1]: a flat stretch, a peak only if it rises into it and falls out of it.
        turns.flat = true;
        std::size_t ahead = i + 1;
        while (ahead < last && y[ahead] == y[i]) ++ahead;
        if (y[i - 1] < y[i] && y[ahead] < y[i]) maxima_at[maxima++] = (i + ahead - 1) / 2;  // left of two middles
        i = ahead;
    }
    turns.maxima_count = maxima;
    turns.minima_count = turns.flat ? 0 : minima;
}

// Lowest sample of each valley: valley v lies left of maximum v (v = k: right of the last one).
struct ValleyLows {
    std::vector<std::size_t> for_left;   // nearest to the maximum on its right, for walks to the left
    std::vector<std::size_t> for_right;  // nearest to the maximum on its left, for walks to the right
};

// Between two consecutive maxima the samples fall to one valley and rise again (another turn would
// be another maximum). Without equal neighbours that valley is a single strict minimum; the end
// valleys hold one when the stretch first falls (or last rises), else their end sample is lowest.
void valley_lows_from_minima(const TurningPoints& turns, std::size_t n, ValleyLows& valleys) {
    const std::span<const std::size_t> maxima = turns.maxima();
    const std::span<const std::size_t> minima = turns.minima();
    const std::size_t k = maxima.size();
    const std::size_t before_first = !minima.empty() && minima[0] < maxima[0] ? 1 : 0;
    std::vector<std::size_t>& lows = valleys.for_left;
    lows.resize(k + 1);
    lows[0] = before_first == 1 ? minima[0] : 0;
    for (std::size_t v = 1; v < k; ++v) lows[v] = minima[before_first + v - 1];
    const std::size_t after_last = before_first + k - 1;
    lows[k] = after_last < minima.size() ? minima[after_last] : n - 1;
    valleys.for_right = lows;
}

// Valleys with flat stretches: each is scanned for its lowest samples, keeping ties apart by side.
void valley_lows_by_scan(std::span<const double> y, std::span<const std::size_t> maxima, ValleyLows& lows) {
    const std::size_t k = maxima.size();
    const std::size_t n = y.size();
    lows.for_left.resize(k + 1);
    lows.for_right.resize(k + 1);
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
}

// when ? a : b without a branch, which the compiler would otherwise keep for a data-dependent
// choice of index.
std::size_t pick(bool when, std::size_t a, std::size_t b) {
    const std::size_t mask = std::size_t{0} - static_cast<std::size_t>(when);
    return (a & mask) | (b & ~mask);
}

struct Bases {
    std::vector<std::size_t> left;
    std::vector<std::size_t> right;
};

// A maximum on the stack of the prominence walk (see prominence_bases).
struct Open {
    double value;        // the maximum
    double left_value;   // lowest sample between the next higher maximum on the left and this one
    std::size_t left;
    double right_value;  // lowest valley passed on the right, up to the entry above
    std::size_t right;
    std::size_t index;
};

// The working buffers of a search, kept by each thread from one call to the next: on long signals,
// mapping and faulting in fresh pages for them on every call took over a third of the time.
struct Workspace {
    TurningPoints turns;
    ValleyLows lows;
    Bases bases;
    std::vector<std::size_t> continues_as;
    std::vector<Open> stack;
};

Workspace& workspace() {
    thread_local Workspace kept;
    return kept;
}

// A walk from a peak passes whole valleys until it meets a higher maximum, and stops on that
// maximum's flank after passing the valley next to it; the lowest sample passed is the lowest valley
// bottom on the way. One pass from left to right over a stack of the maxima not yet exceeded gives
// both sides in O(n): a maximum's left walk ends at the first stack entry above it, and the entries
// it pops have their right walks end at it. Each entry carries the lowest point of the stretch on
// its left that it closes, and the lowest valley passed so far on its right up to the entry above
// it (which the entry inherits when the one above is popped).
void prominence_bases(std::span<const double> y, std::span<const std::size_t> maxima, const ValleyLows& lows,
                      Workspace& work) {
    constexpr std::size_t none = std::numeric_limits<std::size_t>::max();
    constexpr double infinity = std::numeric_limits<double>::infinity();
    const std::size_t k = maxima.size();
    Bases& bases = work.bases;
    bases.left.resize(k);
    bases.right.resize(k);
    // An equally high maximum pops an entry but does not end its right walk, which then goes on as
    // that maximum's does; such entries are finished after the pass. Every entry is popped once,
    // which sets its slot here.
    std::vector<std::size_t>& continues_as = work.continues_as;
    continues_as.resize(k);
    // Slot 0 lies below the bottom of the stack and takes, unused, what the bottom entry passes on.
    std::vector<Open>& stack = work.stack;
    stack.resize(k + 1);
    stack[0] = {infinity, infinity, none, infinity, none, none};
    std::size_t top = 0;
    // The comparisons on the data are unpredictable, so they pick values instead of branching.
    // Farther valleys only win when strictly lower: ties go to the sample nearest the peak.
    const auto pass_on_the_right = [](Open& entry, double value, std::size_t low) {
        entry.right = pick(value < entry.right_value, low, entry.right);
        entry.right_value = std::min(entry.right_value, value);
    };
    const auto pop = [&](std::size_t continuing) {
        const Open& closed = stack[top];
        bases.right[closed.index] = closed.right;
        continues_as[closed.index] = continuing;
        pass_on_the_right(stack[top - 1], closed.right_value, closed.right);
        --top;
    };
    for (std::size_t j = 0; j < k; ++j) {
        pass_on_the_right(stack[top], y[lows.for_right[j]], lows.for_right[j]);
        const double value = y[maxima[j]];
        std::size_t left = lows.for_left[j];  // always below the maximum
        double left_value = y[left];
        while (top > 0 && stack[top].value <= value) {
            left = pick(stack[top].left_value < left_value, stack[top].left, left);
            left_value = std::min(left_value, stack[top].left_value);
            pop(stack[top].value == value ? j : none);
        }
        bases.left[j] = left;
        stack[++top] = {value, left_value, left, infinity, none, j};
    }
    pass_on_the_right(stack[top], y[lows.for_right[k]], lows.for_right[k]);
    while (top > 0) pop(none);
    for (std::size_t j = k; j-- > 0;) {
        if (continues_as[j] == none) continue;
        const std::size_t onward = bases.right[continues_as[j]];
        if (y[onward] < y[bases.right[j]]) bases.right[j] = onward;
    }
}

}  // namespace

std::vector<std::size_t> local_maxima(std::span<const double> y) {
    TurningPoints& turns = workspace().turns;
    find_turning_points(y, turns);
    return {turns.maxima().begin(), turns.maxima().end()};
}

Peaks find_peaks(std::span<const double> y, const PeakSearch& search) {
    Peaks peaks;
    Workspace& work = workspace();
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
        find_turning_points(stretch, work.turns);
        const std::span<const std::size_t> maxima = work.turns.maxima();
        if (maxima.empty()) {
            begin = end;
            continue;
        }
        if (work.turns.flat) {
            valley_lows_by_scan(stretch, maxima, work.lows);
        } else {
            valley_lows_from_minima(work.turns, stretch.size(), work.lows);
        }
        prominence_bases(stretch, maxima, work.lows, work);
        const Bases& bases = work.bases;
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
