#pragma once
// The analyzer's state and computations without any window: conditioned traces, the amplitude
// threshold in force, peak quantification, the integrated-peak entries and their collection into
// per-compound records. The interactive window owns one core and draws what it holds.

#include <cstddef>
#include <exception>
#include <iosfwd>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "analysis/analyzer_settings.hpp"
#include "analysis/conditioning.hpp"
#include "analysis/diagnostics.hpp"
#include "analysis/peak_fit.hpp"
#include "analysis/peak_records.hpp"

namespace elutra::input {
class SampleTable;
}

namespace elutra::analysis {

// Minutes between a reference time and a detected peak for a later sample's automatic pick.
inline constexpr double reference_tolerance = 0.25;
// Compound name to its own pick tolerance, for runs whose compounds carry one.
using ReferenceTolerances = std::map<std::string, double>;

// What selecting a peak comes to, worked out without a window, so it can be worked out on any thread
// and drawn later: a fit, a marker where the fit is too small or no peak lies near, or why the fit
// failed.
struct PeakPick {
    std::size_t position = 0;          // the trace's subplot
    std::optional<std::size_t> peak;   // the detected peak; absent: none near the reference time
    double time = 0.0;                 // the peak's time, or the reference time when there is none
    std::optional<PeakFit> fit;        // absent for a failed fit (see error) and without a peak
    bool below_threshold = false;      // the fit is too small to count: a marker at the peak
    std::string error;                 // not empty: the fit failed, and why
};

// "Kind: message" of an error, as a failed pick reports it.
std::string pick_error_text(const std::exception& error);

class AnalyzerCore {
public:
    // traces: trace ids, top subplot first; the parameters are taken as they are (the driver
    // checked them). diagnostics_stream: where diagnostic lines go (the error stream when null).
    AnalyzerCore(std::vector<std::string> traces, TraceCompoundMap gdgt_dict, const model::PeakParameters& parameters,
                 RunContext run_context = {}, std::ostream* diagnostics_stream = nullptr);

    [[nodiscard]] const model::PeakParameters& parameters() const { return _parameters; }
    [[nodiscard]] const RunContext& run_context() const { return _run_context; }
    [[nodiscard]] const std::vector<std::string>& traces() const { return _traces; }
    [[nodiscard]] const TraceCompoundMap& GDGT_dict() const { return _gdgt_dict; }  // NOLINT
    [[nodiscard]] const Diagnostics& diagnostics() const { return _diagnostics; }

    // Conditions the trace at `position` and stores it, with its own amplitude threshold.
    const ConditionedTrace& condition_trace(std::size_t position, std::span<const double> x,
                                            std::span<const double> signal);
    // The same with the time axis and signal column taken from a sample table: the time column in
    // single-channel data, else "rt_corr" when present, else the time column. KeyError when a column
    // is missing.
    const ConditionedTrace& condition_trace(std::size_t position, const input::SampleTable& table);

    [[nodiscard]] bool is_conditioned(std::size_t position) const;
    // ValueError when the trace at `position` has not been conditioned.
    [[nodiscard]] const ConditionedTrace& trace(std::size_t position) const;
    // Minimum peak amplitude of the trace at `position`: selections on it whose amplitude falls
    // below it become markers. Each trace keeps the threshold its peaks were detected with; one
    // value for the whole window would judge a trace by the noise of whichever trace was
    // conditioned last. ValueError when the trace has not been conditioned.
    [[nodiscard]] double baseline_threshold(std::size_t position) const { return trace(position).threshold; }

    // The detected peak or shoulder nearest to `time` (the earliest on ties) when it lies strictly
    // closer than max_distance minutes.
    [[nodiscard]] std::optional<std::size_t> nearest_peak(std::size_t position, double time,
                                                          double max_distance) const;

    // The sample nearest `time` when the smoothed corrected signal there reaches the trace's threshold:
    // a place a reference retention time points at as a peak where none was detected.
    [[nodiscard]] std::optional<std::size_t> pointed_place(std::size_t position, double time) const;

    // Quantifies the detected peak, shoulder or pointed place `peak` of the trace at `position`: valleys,
    // neighbourhood, then Gaussian fitting or, for single-channel data without deconvolution, direct integration.
    // Throws on failure (ValueError on a sample below the threshold); the window reports it and records nothing.
    [[nodiscard]] PeakFit quantify_peak(std::size_t position, std::size_t peak) const;

    // Whether a fit on the trace at `position` is too small to count as a peak (undefined
    // amplitude or below that trace's threshold).
    [[nodiscard]] bool below_threshold(std::size_t position, const PeakFit& fit) const;

    // Quantifies the detected peak as selecting it does; never throws for a failed fit.
    [[nodiscard]] PeakPick pick_peak(std::size_t position, std::size_t peak) const;
    // A later sample's automatic picks: per reference compound, on each trace that carries it, the
    // detected peak or shoulder nearest each reference time within the compound's tolerance (minutes;
    // reference_tolerance when it has none) unless it is also the nearest of another reference time
    // of the trace that lies nearer it, else the place of the reference time when the signal reaches the threshold there, else a marker
    // at that time. In the order they are drawn.
    [[nodiscard]] std::vector<PeakPick> auto_picks(const PeakResults& reference_peaks,
                                                   const ReferenceTolerances& tolerances) const;

    IntegratedPeaks integrated_peaks;

    // Rebuilds the per-compound records from integrated_peaks; warnings go to `out`.
    PeakResults collect_peak_data(std::ostream& out) const;

private:
    std::vector<std::string> _traces;
    TraceCompoundMap _gdgt_dict;
    model::PeakParameters _parameters;
    RunContext _run_context;
    Diagnostics _diagnostics;
    std::vector<std::optional<ConditionedTrace>> _conditioned;

    [[nodiscard]] PeakPick auto_pick(std::size_t position, double time, double tolerance,
                                     const std::vector<double>& trace_times) const;
};

}  // namespace elutra::analysis
