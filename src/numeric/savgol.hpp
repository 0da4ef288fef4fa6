#pragma once
// Savitzky–Golay smoothing: a least-squares polynomial fitted to every window of samples.

#include <cstddef>
#include <span>
#include <vector>

namespace elutra::numeric {

// Smooths y with a Savitzky–Golay filter of the given window length and polynomial order
// (zeroth derivative, unit sample spacing: the filter works on sample positions).
//
// Interior samples use the polynomial fitted to the window around them. The first and last
// window_length / 2 samples use the polynomial fitted to the first and to the last full window,
// evaluated at those samples, so the output has the length of the input and a polynomial of the
// given order passes through unchanged.
//
// Even window lengths are allowed. The window of output sample i then covers the samples
// i - (window_length / 2 - 1) .. i + window_length / 2 and its polynomial is evaluated half a sample
// after i, between the two middle samples of the window. This is the alignment of the common
// scientific Python filter, so results are comparable with it.
//
// Throws ValueError when window_length is 0, when polyorder >= window_length, or when the window is
// longer than y (callers that want "return y unchanged" for short data decide that themselves).
std::vector<double> savgol_filter(std::span<const double> y, std::size_t window_length,
                                  std::size_t polyorder);

}  // namespace elutra::numeric
