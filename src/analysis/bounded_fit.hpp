#pragma once
// The one way the analyzer fits a model: bounded trust-region least squares with an evaluation cap.

#include <cstddef>
#include <span>

#include "numeric/least_squares.hpp"

namespace elutra::analysis {

// Throws FitNotConverged when the cap is reached and ValueError for start values outside the bounds
// or bounds that are not strictly increasing (checked before any evaluation).
numeric::FitResult bounded_fit(const numeric::CurveModel& model, std::span<const double> x,
                               std::span<const double> y, std::span<const double> start,
                               std::span<const double> lower, std::span<const double> upper,
                               std::size_t max_evaluations);

// Whether any of the values lies on its lower or upper bound (within a millionth of the bounds'
// span): the optimiser stopped there because the bound held it, not because the data did.
bool at_a_bound(std::span<const double> values, std::span<const double> lower, std::span<const double> upper);

}  // namespace elutra::analysis
