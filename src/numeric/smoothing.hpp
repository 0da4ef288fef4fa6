#pragma once
// The smoother of both peak engines: a Savitzky–Golay filter whose window follows the engine's rule
// for sequences that the requested window does not suit.

#include <span>
#include <vector>

namespace elutra::numeric {

enum class SmoothingWindow {
    // A sequence not longer than the window comes back unchanged (short fitted segments rely on it).
    as_given,
    // The window is fitted to the sequence: sequences shorter than 3 come back unchanged; the window
    // is cut to the length (the length - 1 when that is even), made odd, and raised to at least
    // order + 2 (+1 for odd orders); ValueError when that window is longer than the sequence.
    fitted_to_length,
};

// Savitzky–Golay smoothing of y over sample positions (see savgol_filter) with the given window
// length and polynomial order. ValueError for a negative order or a window rule that is none of the
// above.
std::vector<double> smoother(std::span<const double> y, long window, long order, SmoothingWindow rule);

// The n - 1 slopes (y[i+1] - y[i]) / (x[i+1] - x[i]); none for fewer than two samples. ValueError
// when x and y differ in length.
std::vector<double> forward_derivative(std::span<const double> x, std::span<const double> y);

}  // namespace elutra::numeric
