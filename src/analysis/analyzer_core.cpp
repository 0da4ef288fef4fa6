#include "analysis/analyzer_core.hpp"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>

#include "analysis/gaussian_fitting.hpp"
#include "analysis/neighborhood.hpp"
#include "analysis/peak_area.hpp"
#include "input/sample_table.hpp"
#include "io/error.hpp"

namespace elutra::analysis {
namespace {

bool carries(const TraceCompounds& compounds, const std::string& compound) {
    if (const auto* names = std::get_if<std::vector<std::string>>(&compounds)) {
        return std::find(names->begin(), names->end(), compound) != names->end();
    }
    return std::get<std::string>(compounds) == compound;
}

}  // namespace

std::string pick_error_text(const std::exception& error) {
    const auto* known = dynamic_cast<const Error*>(&error);
    return fmt::format("{}: {}", known != nullptr ? known->kind() : "Error", error.what());
}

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
    return _conditioned[position].emplace(analysis::condition_trace(x, signal, _parameters));
}

const ConditionedTrace& AnalyzerCore::condition_trace(std::size_t position,
                                                      const input::SampleTable& table) {
    if (position >= _traces.size()) {
        throw ValueError(fmt::format("There is no trace at position {}.", position));
    }
    const bool corrected = _run_context.schema_type != model::SchemaType::single_channel && table.has_column("rt_corr");
    const auto x = table.column(corrected ? std::string_view("rt_corr") : _run_context.time_column);
    return condition_trace(position, x, table.column(_traces[position]));
}

bool AnalyzerCore::is_conditioned(std::size_t position) const {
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
    double best_distance = max_distance;
    for (const std::size_t p : t.peaks()) {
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
    const std::vector<std::size_t> valleys = find_valleys(t.y_corrected, t.peaks());
    const Neighborhood neighborhood = find_neighborhood(
        t.x, t.y_corrected, t.peak_properties, valleys, peak,
        static_cast<std::size_t>(_parameters.peak_neighborhood_n), _parameters, _diagnostics);
    // Models are fitted to the unclipped signal: clipping the noise at zero lifts the tails of a
    // small peak and widens its fit.
    PeakFit fit = integrates_directly(_parameters, _run_context)
                      ? integrate_peak_direct(t.x, t.y_bcorr, peak, _parameters)
                      : fit_selected_peak(t.x, t.y_corrected, peak, neighborhood.overlaps, t.peaks(), _parameters);
    if (t.noise > 0.0) fit.quality.signal_to_noise = fit.params[0] / t.noise;
    return fit;
}

bool AnalyzerCore::below_threshold(std::size_t position, const PeakFit& fit) const {
    const double amp = fit.params[0];
    return std::isnan(amp) || amp < baseline_threshold(position);
}

PeakPick AnalyzerCore::pick_peak(std::size_t position, std::size_t peak) const {
    PeakPick pick{.position = position, .peak = peak, .time = trace(position).x.at(peak)};
    try {
        pick.fit = quantify_peak(position, peak);
        pick.below_threshold = below_threshold(position, *pick.fit);
    } catch (const std::exception& error) {
        pick.fit.reset();
        pick.error = pick_error_text(error);
    }
    return pick;
}

std::vector<PeakPick> AnalyzerCore::auto_picks(const PeakResults& reference_peaks,
                                               const ReferenceTolerances& tolerances) const {
    std::vector<PeakPick> picks;
    for (const auto& [compound, record] : reference_peaks) {
        const auto own = tolerances.find(compound);
        const double tolerance = own != tolerances.end() ? own->second : reference_tolerance;
        for (std::size_t i = 0; i < _traces.size(); ++i) {
            const auto mapping = std::find_if(_gdgt_dict.begin(), _gdgt_dict.end(),
                                              [&](const auto& entry) { return entry.first == _traces[i]; });
            if (mapping == _gdgt_dict.end() || !carries(mapping->second, compound)) {
                continue;
            }
            for (const double rt : record.retention_time) {
                const auto peak = nearest_peak(i, rt, tolerance);
                picks.push_back(peak ? pick_peak(i, *peak) : PeakPick{.position = i, .time = rt});
            }
        }
    }
    return picks;
}

PeakResults AnalyzerCore::collect_peak_data(std::ostream& out) const {
    return analysis::collect_peak_data(integrated_peaks, _gdgt_dict, out);
}

}  // namespace elutra::analysis
