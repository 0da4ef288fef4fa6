#pragma once
// What the manual FID integration shows for one sample: the window of the labelled times (or the
// stored x limits) ± 0.4 min, smoothed, less a degree-500 polynomial baseline, with its detected
// peaks and the valleys between them. The window that takes the clicks is fid/window.

#include <cstddef>
#include <string>
#include <vector>

#include "fid/auto_run.hpp"
#include "fid/run_data.hpp"
#include "numeric/peaks.hpp"

namespace elutra::fid {

// Margin of the manual integration window around the labelled times or the stored x limits, minutes.
inline constexpr double manual_window_margin = 0.4;
// Degree of the manual road's polynomial baseline.
inline constexpr std::size_t manual_baseline_degree = 500;

struct ManualWindowData {
    std::vector<std::string> labels;     // the labels to ask for, in order
    std::vector<double> x;               // window times
    std::vector<double> corrected;       // smoothed signal less the baseline, not clipped
    numeric::Peaks peaks;                // detected peaks with their finder properties
    std::vector<std::size_t> valleys;    // the lowest sample between consecutive peaks
};

// The data of sample `key`'s manual window. ValueError without "Integration Metadata", column names
// or labels, for stored labels without x limits and for a window without samples; KeyError for an
// unknown sample.
ManualWindowData manual_window_data(const RunData& data_dict, const std::string& key,
                                    const model::FidParameters& settings);

}  // namespace elutra::fid
