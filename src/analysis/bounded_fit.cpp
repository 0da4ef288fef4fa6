/*
 * Runs the numeric curve fitter with the analyzer's fixed settings: the trust-region method, the
 * caller's bounds and evaluation cap, and tolerances of 1e-8. It also tests whether a fitted
 * result ended on those bounds.
 */
#include "analysis/bounded_fit.hpp"

#include <algorithm>
#include <cmath>

namespace elutra::analysis {

numeric::FitResult bounded_fit(const numeric::CurveModel& model, std::span<const double> x,
                               std::span<const double> y, std::span<const double> start,
                               std::span<const double> lower, std::span<const double> upper,
                               std::size_t max_evaluations) {
    numeric::FitOptions options;
    options.method = numeric::FitMethod::trf;
    options.lower.assign(lower.begin(), lower.end());
    options.upper.assign(upper.begin(), upper.end());
    options.max_evaluations = max_evaluations;
    options.function_tolerance = 1e-8;
    options.parameter_tolerance = 1e-8;
    options.gradient_tolerance = 1e-8;
    return numeric::curve_fit(model, x, y, start, options);
}

bool at_a_bound(std::span<const double> values, std::span<const double> lower, std::span<const double> upper) {
    constexpr double closeness = 1e-6;
    // Only the length shared by all three spans is checked; any extra entries are ignored.
    const std::size_t n = std::min({values.size(), lower.size(), upper.size()});
    for (std::size_t j = 0; j < n; ++j) {
        // The margin scales with each parameter's span: bounds 0 and 10 give 1e-5, so a value of
        // 9.99999 or more counts as on the upper bound.
        const double margin = closeness * std::abs(upper[j] - lower[j]);
        if (values[j] <= lower[j] + margin || values[j] >= upper[j] - margin) return true;
    }
    return false;
}

}  // namespace elutra::analysis
