#pragma once
// Composite Simpson's rule over unevenly spaced samples.

#include <span>

namespace elutra::numeric {

// Integral of y over x (same length, x ascending). Each pair of intervals h0, h1 contributes
// (h0 + h1) / 6 · (y0 (2 - h1/h0) + y1 (h0 + h1)² / (h0 h1) + y2 (2 - h0/h1)). With an even number
// of samples the pairs cover all but the last interval, which gets Cartwright's three-point
// correction α y[n-1] + β y[n-2] - η y[n-3] with α = (2 h1² + 3 h0 h1) / (6 (h0 + h1)),
// β = (h1² + 3 h0 h1) / (6 h0), η = h1³ / (6 h0 (h0 + h1)), h0 and h1 the last two spacings.
// Two samples give the trapezoid, fewer give 0. Throws ValueError when the lengths differ.
double simpson(std::span<const double> y, std::span<const double> x);

}  // namespace elutra::numeric
