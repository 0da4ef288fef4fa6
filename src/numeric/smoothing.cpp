/*
 * Adapts the requested Savitzky–Golay window to each sequence under one of two rules before
 * calling savgol_filter, and adds a forward-difference slope helper.
 */
#include "numeric/smoothing.hpp"

#include <algorithm>

#include "io/error.hpp"
#include "numeric/savgol.hpp"

namespace elutra::numeric {
namespace {

std::vector<double> smoothed_as_given(std::span<const double> y, long window, long order) {
    // Only sequences strictly longer than the window are filtered, so a sequence of exactly the
    // window's length is returned as a copy.
    if (static_cast<long>(y.size()) > window) {
        return savgol_filter(y, static_cast<std::size_t>(window), static_cast<std::size_t>(order));
    }
    return {y.begin(), y.end()};
}

std::vector<double> smoothed_fitted_to_length(std::span<const double> y, long window, long order) {
    const auto length = static_cast<long>(y.size());
    if (length < 3) return {y.begin(), y.end()};
    // With length 8, window 11 and order 3, the window is cut to 7 and already clears the floor 3
    // + 2 + 1 = 6. With length 4 it becomes 3, is raised to 6, and savgol_filter then throws
    // because 6 exceeds the length.
    long w = std::min(window, length % 2 == 0 ? length - 1 : length);
    if (w % 2 == 0) --w;
    w = std::max(w, order + 2 + order % 2);
    return savgol_filter(y, static_cast<std::size_t>(w), static_cast<std::size_t>(order));
}

}  // namespace

std::vector<double> smoother(std::span<const double> y, long window, long order, SmoothingWindow rule) {
    if (order < 0) throw ValueError("The smoothing order must not be negative.");
    switch (rule) {
        case SmoothingWindow::as_given: return smoothed_as_given(y, window, order);
        case SmoothingWindow::fitted_to_length: return smoothed_fitted_to_length(y, window, order);
    }
    // This is reached only for a value outside the enumerators, because each case returns.
    throw ValueError("Unknown smoothing window rule.");
}

std::vector<double> forward_derivative(std::span<const double> x, std::span<const double> y) {
    if (x.size() != y.size()) throw ValueError("Times and values differ in length.");
    std::vector<double> slopes;
    if (x.size() < 2) return slopes;
    slopes.reserve(x.size() - 1);
    // Equal neighbouring times divide by zero and give an infinite or NaN slope at that position.
    for (std::size_t i = 0; i + 1 < x.size(); ++i) slopes.push_back((y[i + 1] - y[i]) / (x[i + 1] - x[i]));
    return slopes;
}

}  // namespace elutra::numeric
