#pragma once
// The analysis of one sample and group in a batch run: the analysis window's own later-sample path
// (every compound picked at its stored retention time, or marked absent there), finished without a
// person. The traces are conditioned and the picks fitted on a worker thread; the window is built on
// the GUI thread for its figure only, and never shown.

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "analysis/peak_records.hpp"
#include "analysis/window/gdgt_analyzer.hpp"
#include "integration/batch_figures.hpp"
#include "integration/group_analysis.hpp"
#include "integration/hplc_integration.hpp"

namespace elutra::integration {

// The reference peak the picks' times are relative to: a sample whose own peak lies elsewhere has
// its picks moved with it, whichever sample its folder was aligned on.
struct PickAlignment {
    std::string reference_trace;
    std::optional<model::TimeWindow> reference_window;  // absent: the whole run
    double reference_time = 0.0;                        // the peak's time where the picks were made
};

// Where each compound's peak is expected, as a later sample of an interactive run takes it.
struct StoredPicks {
    analysis::PeakResults reference_peaks;  // per compound, its expected retention times
    analysis::ReferenceTolerances tolerances;
    std::optional<PickAlignment> alignment;
};

// What the batch analysis did with one group of one sample, for the audit.
struct GroupAudit {
    std::string sample_name;
    std::vector<std::string> traces;
    analysis::PeakResults peak_results;  // compounds that got a peak
    std::vector<std::string> not_found;  // no detected peak within the compound's tolerance
    std::string failure;                 // not empty: the group could not be analysed, and why
};

using GroupAuditSink = std::function<void(GroupAudit)>;

// A compound with no peak near its stored time is left out of the results (an empty cell, never an
// area of 0) and named in the audit; an analysis that fails gives no results and its reason. The
// figure is drawn in the group's turn and written by `figures`, which must outlive the returned
// preparation and the analyses it returns.
GroupPreparation unattended_analysis(StoredPicks picks, GroupAuditSink audit, BatchFigures& figures);

}  // namespace elutra::integration
