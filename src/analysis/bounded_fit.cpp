#include "analysis/bounded_fit.hpp"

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

}  // namespace elutra::analysis
