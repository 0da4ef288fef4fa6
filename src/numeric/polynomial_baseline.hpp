#pragma once
// Modified polynomial baseline (Lieber & Mahadevan-Jansen): fit a polynomial, clip the signal to it,
// repeat.

#include <cstddef>
#include <span>
#include <vector>

namespace elutra::numeric {

struct PolynomialBaseline {
    std::vector<double> baseline;  // V · coefficients of the last accepted pass (y itself if none)
    std::vector<double> clipped;   // the signal after the last clipping pass
    std::vector<double> axis;      // the rescaled axis u the polynomial was fitted on
    std::size_t iterations = 0;    // passes that changed the coefficients
};

// order = degree + 1; u = n evenly spaced values from 0 to max|y|^(1/order) (ends included), in place
// of the sample times, which keeps the powers of u comparable to the signal. V = Vandermonde of u with
// powers order-1 down to 0, P = pseudo_inverse(V, 1e-15). Coefficients start as all ones; each pass
// computes c = P · signal and stops when ‖c - c_old‖ / ‖c_old‖ < tolerance (that pass is not
// applied); otherwise baseline = V · c and signal = min(signal, baseline) element-wise. At most
// max_iterations passes. Empty y gives empty results; non-finite y is a ValueError.
PolynomialBaseline modified_polynomial_baseline(std::span<const double> y, std::size_t degree,
                                                std::size_t max_iterations, double tolerance);

}  // namespace elutra::numeric
