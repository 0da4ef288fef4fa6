#pragma once
// Local-maximum peak finder with height range and topographic prominence.

#include <cstddef>
#include <optional>
#include <span>
#include <vector>

namespace elutra::numeric {

struct PeakSearch {
    // A peak is kept when min_height <= y[peak] <= max_height (each side only when given).
    std::optional<double> min_height;
    std::optional<double> max_height;
    // A peak is kept when its prominence is at least this value (only when given).
    std::optional<double> min_prominence;
};

// The peaks that were kept, in ascending position, with one property entry per peak.
struct Peaks {
    std::vector<std::size_t> positions;
    std::vector<double> prominences;
    std::vector<std::size_t> left_bases;
    std::vector<std::size_t> right_bases;

    [[nodiscard]] std::size_t size() const noexcept { return positions.size(); }
    [[nodiscard]] bool empty() const noexcept { return positions.empty(); }
};

// Positions of the local maxima of y, ascending: samples greater than both neighbours. A flat top
// (equal samples that rise from the left and fall to the right) counts once, at its middle sample,
// the left of the two middle samples for an even length. The first and last samples are never
// maxima. NaN samples never compare greater, so they break maxima apart.
std::vector<std::size_t> local_maxima(std::span<const double> y);

// Finds the local maxima of y and keeps those inside the height range and with enough prominence.
//
// Prominence (searched over the whole of y): from the peak walk left and right until a strictly
// higher sample or the end of y. On each side the base is the lowest sample passed (the one nearest
// the peak on ties; the peak itself when nothing lower was passed). The prominence is the peak's value
// minus the higher of the two base values. Prominences and bases are reported for every kept peak,
// whether or not a minimum prominence was asked for. Runs in O(n).
Peaks find_peaks(std::span<const double> y, const PeakSearch& search = {});

}  // namespace elutra::numeric
