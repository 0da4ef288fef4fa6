/*
 * Per-trace peak analysis: the object holds the trace names, a map from trace name to the
 * compounds it carries, the peak parameters, the run context, and one optional conditioned trace
 * per position. condition_trace must run for a position before trace, nearest_peak, quantify_peak
 * or any picking method uses it; until then they throw ValueError. Automatic picking runs from
 * auto_picks through auto_pick, which finds a detected peak or a pointed place, then through
 * pick_peak into quantify_peak. quantify_peak either integrates directly or fits the selected peak
 * together with its overlapping neighbours and their shoulders. pick_peak records a failed
 * quantification as error text on the pick instead of throwing.
 */
#include "analysis/analyzer_core.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "analysis/boundaries.hpp"
#include "analysis/gaussian_fitting.hpp"
#include "analysis/neighborhood.hpp"
#include "analysis/peak_area.hpp"
#include "input/sample_table.hpp"
#include "io/error.hpp"

namespace elutra::analysis {
namespace {

bool carries(const TraceCompounds& compounds, const std::string& compound) {
    // TraceCompounds is either one name or a list of names. Either way, the match is exact string
    // equality.
    if (const auto* names = std::get_if<std::vector<std::string>>(&compounds)) {
        return std::find(names->begin(), names->end(), compound) != names->end();
    }
    return std::get<std::string>(compounds) == compound;
}

// The detected peak nearest the sample `position`; the position itself on a trace without peaks.
std::size_t nearest_detected(const ConditionedTrace& t, std::size_t position) {
    // best starts at position, which marks that nothing is chosen yet. While best still equals
    // position, the next peak is taken; after that, a peak replaces it only when it is strictly
    // nearer in time. For example, with position at 5.0 and peaks at 4.7 and 5.2, 4.7 is taken
    // first, then 5.2 replaces it (0.2 < 0.3).
    std::size_t best = position;
    for (const std::size_t p : t.peaks()) {
        if (best == position || std::abs(t.x[p] - t.x[position]) < std::abs(t.x[best] - t.x[position])) best = p;
    }
    return best;
}

// The peaks fitted beside `selected`: the host's overlapping neighbours, the host itself when the
// selection is one of its shoulders, and the shoulders of all of them. Left out, a shoulder's area
// went into its host's Gaussian.
std::vector<std::size_t> with_shoulders(const ConditionedTrace& t, std::size_t selected, std::size_t host,
                                        const std::vector<std::size_t>& overlaps) {
    // The group is the overlapping neighbours plus the host. A shoulder joins when its nearest
    // detected peak is in the group. The selected peak is then removed, because it is fitted as
    // the selection rather than as a neighbour. Sorting and unique drop duplicates, such as a host
    // that also appears in overlaps.
    std::vector<std::size_t> group = overlaps;
    group.push_back(host);
    std::vector<std::size_t> fitted;
    for (const std::size_t s : t.shoulders) {
        if (std::find(group.begin(), group.end(), nearest_detected(t, s)) != group.end()) fitted.push_back(s);
    }
    fitted.insert(fitted.end(), group.begin(), group.end());
    std::erase(fitted, selected);
    std::sort(fitted.begin(), fitted.end());
    fitted.erase(std::unique(fitted.begin(), fitted.end()), fitted.end());
    return fitted;
}

// Every place a peak can be selected on the trace, with `peak` among them.
std::vector<std::size_t> sites_with(const ConditionedTrace& t, std::size_t peak) {
    std::vector<std::size_t> sites = t.sites();
    // lower_bound relies on sites() being sorted. A peak that is not already a site is inserted at
    // its sorted place, so a place pointed at without a detected peak can still be selected.
    const auto at = std::lower_bound(sites.begin(), sites.end(), peak);
    if (at == sites.end() || *at != peak) sites.insert(at, peak);
    return sites;
}

}  // namespace

std::string pick_error_text(const std::exception& error) {
    const auto* known = dynamic_cast<const Error*>(&error);
    // A project Error supplies its kind() as the prefix, and any other exception gets "Error". For
    // example, a std::out_of_range gives "Error: " followed by its message.
    return fmt::format("{}: {}", known != nullptr ? known->kind() : "Error", error.what());
}

// _conditioned starts with one empty slot per trace name, so positions index _traces and
// _conditioned alike.
AnalyzerCore::AnalyzerCore(std::vector<std::string> traces, TraceCompoundMap gdgt_dict,
                           const model::PeakParameters& parameters, RunContext run_context,
                           std::ostream* diagnostics_stream)
    : _traces(std::move(traces)),
      _gdgt_dict(std::move(gdgt_dict)),
      _parameters(parameters),
      _run_context(std::move(run_context)),
      _diagnostics(_parameters.debug, diagnostics_stream),
      _conditioned(_traces.size()) {}

const ConditionedTrace& AnalyzerCore::condition_trace(std::size_t position,
                                                      std::span<const double> x,
                                                      std::span<const double> signal) {
    if (position >= _traces.size()) {
        throw ValueError(fmt::format("There is no trace at position {}.", position));
    }
    // emplace replaces any earlier conditioning of this position, and the returned reference
    // points into _conditioned.
    return _conditioned[position].emplace(analysis::condition_trace(x, signal, _parameters));
}

const ConditionedTrace& AnalyzerCore::condition_trace(std::size_t position,
                                                      const input::SampleTable& table) {
    if (position >= _traces.size()) {
        throw ValueError(fmt::format("There is no trace at position {}.", position));
    }
    // Corrected retention times are used only when the schema is not single-channel and the table
    // has rt_corr. Otherwise the run context's time column is used.
    const bool corrected = _run_context.schema_type != model::SchemaType::single_channel && table.has_column("rt_corr");
    const auto x = table.column(corrected ? std::string_view("rt_corr") : _run_context.time_column);
    return condition_trace(position, x, table.column(_traces[position]));
}

bool AnalyzerCore::is_conditioned(std::size_t position) const {
    // A position past the end counts as not conditioned instead of throwing, so trace() reports
    // both cases with the same ValueError.
    return position < _conditioned.size() && _conditioned[position].has_value();
}

const ConditionedTrace& AnalyzerCore::trace(std::size_t position) const {
    if (!is_conditioned(position)) {
        throw ValueError(fmt::format("The trace at position {} has not been conditioned.", position));
    }
    return *_conditioned[position];
}

std::optional<std::size_t> AnalyzerCore::nearest_peak(std::size_t position, double time,
                                                      double max_distance) const {
    const ConditionedTrace& t = trace(position);
    std::optional<std::size_t> best;
    // Starting best_distance at max_distance means only sites strictly nearer are found, and the
    // first of equally near sites wins. For example, with time 10.0 and max_distance 0.1, sites at
    // 10.05 and 10.12 give 10.05, and a site at exactly 10.1 gives none.
    double best_distance = max_distance;
    for (const std::size_t p : t.sites()) {
        const double distance = std::abs(t.x[p] - time);
        if (distance < best_distance) {
            best = p;
            best_distance = distance;
        }
    }
    return best;
}

PeakFit AnalyzerCore::quantify_peak(std::size_t position, std::size_t peak) const {
    const ConditionedTrace& t = trace(position);
    // binary_search below and find_valleys rely on peaks() being sorted. Valleys are found on the
    // corrected signal between the detected peaks.
    const std::vector<std::size_t> valleys = find_valleys(t.y_corrected, t.peaks());
    // A shoulder, or a place pointed at without a peak of its own, is fitted with the group of the
    // detected peak it stands on.
    const bool shoulder = !std::binary_search(t.peaks().begin(), t.peaks().end(), peak);
    // Only a non-detected place is checked. The index bound is tested before y_filtered is read,
    // and a place whose filtered signal is below the threshold is refused.
    if (shoulder && (peak >= t.x.size() || t.y_filtered[peak] < t.threshold)) {
        throw ValueError(fmt::format("No peak stands above the threshold at sample {}.", peak));
    }
    const std::size_t host = shoulder ? nearest_detected(t, peak) : peak;
    const Neighborhood neighborhood = find_neighborhood(
        t.x, t.y_corrected, t.peak_properties, valleys, host,
        static_cast<std::size_t>(_parameters.peak_neighborhood_n), _parameters, _diagnostics);
    // Models are fitted to the unclipped signal: clipping the noise at zero lifts the tails of a
    // small peak and widens its fit.
    PeakFit fit = integrates_directly(_parameters, _run_context)
                      ? integrate_peak_direct(t.x, t.y_bcorr, peak, _parameters)
                      : fit_selected_peak(t.x, t.y_corrected, peak, with_shoulders(t, peak, host, neighborhood.overlaps),
                                          sites_with(t, peak), _parameters, shoulder);
    // The signal-to-noise ratio is params[0] over the noise, and it is set only for positive
    // noise, which avoids dividing by zero.
    if (t.noise > 0.0) fit.quality.signal_to_noise = fit.params[0] / t.noise;
    return fit;
}

bool AnalyzerCore::below_threshold(std::size_t position, const PeakFit& fit) const {
    const double amp = fit.params[0];
    // A NaN amplitude counts as below the threshold, because a comparison with NaN is always false
    // and would otherwise let it pass.
    return std::isnan(amp) || amp < baseline_threshold(position);
}

PeakPick AnalyzerCore::pick_peak(std::size_t position, std::size_t peak) const {
    // at() throws out_of_range for a peak past the trace. This happens before the try, so that
    // error leaves pick_peak instead of becoming error text.
    PeakPick pick{.position = position, .peak = peak, .time = trace(position).x.at(peak)};
    try {
        pick.fit = quantify_peak(position, peak);
        pick.below_threshold = below_threshold(position, *pick.fit);
    } catch (const std::exception& error) {
        // On failure, the pick keeps no fit and carries the error text. below_threshold keeps its
        // initial value.
        pick.fit.reset();
        pick.error = pick_error_text(error);
    }
    return pick;
}

std::optional<std::size_t> AnalyzerCore::pointed_place(std::size_t position, double time) const {
    const ConditionedTrace& t = trace(position);
    // An empty trace returns nothing before closest_position is asked. A place is returned only
    // where the filtered signal reaches the threshold.
    if (t.x.empty()) return std::nullopt;
    const std::size_t place = closest_position(t.x, time);
    if (t.y_filtered[place] >= t.threshold) return place;
    return std::nullopt;
}

PeakPick AnalyzerCore::auto_pick(std::size_t position, double time, double tolerance,
                                 const std::vector<double>& trace_times) const {
    auto peak = nearest_peak(position, time, tolerance);
    if (peak) {
        // Two compounds a peak width apart may show as one detected peak: when it is also the one
        // nearest another reference time, it is the nearer compound's.
        const double at = trace(position).x[*peak];
        // For example, take reference times 10.0 and 10.3 with a detected peak at 10.25 that is
        // nearest to both. For time 10.0, 10.3 is nearer to the peak (0.05 < 0.25), so the peak
        // goes to that compound and this pick falls back to pointed_place. A trace's own time
        // never counts, because the strict comparison fails when other equals time.
        const bool taken = std::any_of(trace_times.begin(), trace_times.end(), [&](double other) {
            return std::abs(at - other) < std::abs(at - time) && nearest_peak(position, other, tolerance) == peak;
        });
        if (taken) peak.reset();
    }
    if (!peak) peak = pointed_place(position, time);
    // When nothing is found, the pick has no fit and no error, only the reference time.
    return peak ? pick_peak(position, *peak) : PeakPick{.position = position, .time = time};
}

std::vector<PeakPick> AnalyzerCore::auto_picks(const PeakResults& reference_peaks,
                                               const ReferenceTolerances& tolerances) const {
    // The reference times of every trace, so that each pick knows its trace's other compounds.
    std::vector<std::vector<double>> trace_times(_traces.size());
    // carried_by searches _gdgt_dict linearly for the trace's name. A trace missing from the map
    // carries no compound.
    const auto carried_by = [&](std::size_t i, const std::string& compound) {
        const auto mapping = std::find_if(_gdgt_dict.begin(), _gdgt_dict.end(),
                                          [&](const auto& entry) { return entry.first == _traces[i]; });
        return mapping != _gdgt_dict.end() && carries(mapping->second, compound);
    };
    // The first pass gathers every compound's reference times per trace before any pick is made,
    // so each auto_pick sees all the times on its trace.
    for (const auto& [compound, record] : reference_peaks) {
        for (std::size_t i = 0; i < _traces.size(); ++i) {
            if (carried_by(i, compound)) {
                trace_times[i].insert(trace_times[i].end(), record.retention_time.begin(), record.retention_time.end());
            }
        }
    }
    std::vector<PeakPick> picks;
    for (const auto& [compound, record] : reference_peaks) {
        const auto own = tolerances.find(compound);
        // A compound without its own tolerance uses reference_tolerance.
        const double tolerance = own != tolerances.end() ? own->second : reference_tolerance;
        for (std::size_t i = 0; i < _traces.size(); ++i) {
            if (!carried_by(i, compound)) {
                continue;
            }
            // There is one pick per reference time per carrying trace, in compound, trace, time
            // order. For example, a compound with two times on two traces gives four picks.
            for (const double rt : record.retention_time) {
                picks.push_back(auto_pick(i, rt, tolerance, trace_times[i]));
            }
        }
    }
    return picks;
}

PeakResults AnalyzerCore::collect_peak_data(std::ostream& out) const {
    // Uses the public integrated_peaks together with the trace-to-compound map, writing to the
    // caller's stream.
    return analysis::collect_peak_data(integrated_peaks, _gdgt_dict, out);
}

}  // namespace elutra::analysis
