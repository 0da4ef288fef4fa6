#pragma once
// The peak neighbourhood: which detected peaks overlap the selected one closely enough to be fitted
// together, found by chaining overlapping single-Gaussian extents outward from the selected peak.

#include <cstddef>
#include <span>
#include <vector>

#include "analysis/analyzer_settings.hpp"
#include "analysis/boundaries.hpp"
#include "analysis/diagnostics.hpp"
#include "numeric/peaks.hpp"

namespace elutra::analysis {

struct Neighborhood {
    double left = 0.0;                    // earliest extent start of the included peaks, minutes
    double right = 0.0;                   // latest extent end
    std::vector<std::size_t> overlaps;    // included peaks other than the peak of interest, ascending
};

// Whether two closed time intervals share a point (each first put in increasing order).
bool extents_overlap(TimeRange a, TimeRange b);

// x, y: time axis and corrected signal of the trace; peaks: its detected peaks with prominence
// bases; valleys: the valleys between consecutive detected peaks. Uses the fit budget and the smoothing
// of the parameters. ValueError when x and y differ in length, x has a non-finite time or x decreases.
Neighborhood find_neighborhood(std::span<const double> x, std::span<const double> y,
                               const numeric::Peaks& peaks,
                               std::span<const std::size_t> valleys,
                               std::size_t peak_of_interest,
                               std::size_t neighborhood_cap,
                               const model::PeakParameters& settings,
                               const Diagnostics& diagnostics);

}  // namespace elutra::analysis
