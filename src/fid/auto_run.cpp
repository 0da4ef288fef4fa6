#include "fid/auto_run.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <iterator>
#include <limits>
#include <numeric>
#include <optional>
#include <sstream>
#include <variant>

#include "fid/model_choice.hpp"
#include "io/error.hpp"
#include "io/ordered_pool.hpp"
#include "numeric/baseline_estimate.hpp"
#include "numeric/shoulders.hpp"
#include "numeric/statistics.hpp"
#include "numeric/vector_state.hpp"

namespace elutra::fid {

namespace {

// The fewest samples a window needs to be integrated at all. (The classification reflects short
// windows as often as needed, so a window need not be as long as its rolling window.)
constexpr std::size_t fewest_window_samples = 5;
// Noise deviations of the smoothed curvature a bend must dip by to count as a peak without a maximum.
constexpr double shoulder_significance = 6.0;

// Peaks without a maximum of their own in the corrected signal y (ys: y smoothed for detection).
std::vector<std::size_t> shoulders_of(std::span<const double> y, std::span<const double> ys,
                                      std::span<const std::size_t> peaks, double threshold, const SmoothingParams& sp) {
    return numeric::find_shoulders(y, ys, peaks, threshold, static_cast<std::size_t>(sp.window),
                                   static_cast<std::size_t>(sp.order), shoulder_significance);
}

const IntegrationMetadata& labelled_metadata(const RunData& data) {
    if (!data.integration_metadata) throw ValueError("The run data has no \"Integration Metadata\".");
    const IntegrationMetadata& meta = *data.integration_metadata;
    if (meta.labels.empty() || !meta.has_retention_times()) {
        throw ValueError("The peak dictionary holds no labelled retention times to integrate.");
    }
    if (!meta.time_column || !meta.signal_column) {
        throw ValueError("The run data does not name its time and signal columns.");
    }
    return meta;
}

// Samples with lo <= time <= hi; rows whose signal is not a number carry nothing to integrate.
void cut_window(const std::vector<double>& t, const std::vector<double>& s, double lo, double hi,
                std::vector<double>& x, std::vector<double>& y) {
    if (t.size() != s.size()) throw ValueError("The time and signal columns differ in length.");
    for (std::size_t i = 0; i < t.size(); ++i) {
        if (t[i] >= lo && t[i] <= hi && !std::isnan(s[i])) {
            x.push_back(t[i]);
            y.push_back(s[i]);
        }
    }
}

std::size_t first_maximum(std::span<const double> values) {
    if (values.empty()) throw ValueError("The fitted curve is empty.");
    return static_cast<std::size_t>(std::max_element(values.begin(), values.end()) - values.begin());
}

PeakResult peak_record(FitGaussiansResult fit) {
    PeakResult record;
    record.best_fit_area = fit.best_fit_area;
    record.median_area = numeric::nan_median(fit.ensemble);
    record.mean_area = numeric::mean(fit.ensemble);
    record.standard_deviation = numeric::standard_deviation(fit.ensemble, 1);
    record.ensemble_members = static_cast<long long>(fit.ensemble.size());
    record.retention_time = fit.curve.x[first_maximum(fit.curve.y)];
    record.model = std::move(fit.model);
    return record;
}

// The neighbourhood bounds of a window's detected peaks, computed once before the labels are fitted;
// a failure is kept and reported for every label that needs them, as a per-label failure.
class NeighbourhoodBounds {
public:
    NeighbourhoodBounds(const SampleIntegration& window, const numeric::Peaks& peaks,
                        const model::FidParameters& settings) {
        try {
            _bounds = peak_extended_bounds(window.x, window.corrected, peaks, settings);
        } catch (const std::exception&) {
            _bounds = std::current_exception();
        }
    }

    [[nodiscard]] std::vector<std::size_t> neighbours(const numeric::Peaks& peaks, std::size_t peak) const {
        if (const auto* failure = std::get_if<std::exception_ptr>(&_bounds)) std::rethrow_exception(*failure);
        return overlapping_peaks(peaks, std::get<Bounds>(_bounds), peak);
    }

private:
    using Bounds = std::vector<std::pair<double, double>>;
    std::variant<Bounds, std::exception_ptr> _bounds;
};

// In mode single a peak whose fit region holds other detected peaks is deconvolved all the same
// (both weighs a lone Gaussian against the multi-Gaussian fits): two labels inside one merged
// peak each got the merged fit, with the area of both.
model::FitMode label_fit_mode(model::FitMode mode, std::span<const std::size_t> neighbours) {
    return mode == model::FitMode::single && neighbours.size() > 1 ? model::FitMode::both : mode;
}

// A label's chosen model, or why none could be chosen, with what the choice wrote.
struct LabelChoice {
    std::optional<FitCandidate> model;
    std::string failure;
    std::string text;
};

// The window position of every label's peak. Times are shifted by the run's retention drift (the
// median offset of the labels' matched peaks). A label takes the nearest detected peak within the
// matching tolerance that is nearer to it than to any other label's time: of two labels on one merged
// peak, the first matched the one maximum although it may be its partner's. A label left without a
// maximum takes, by the same rule, a shoulder within the tolerance of a detected peak: a shoulder or a
// partner less than about a peak width from a larger peak has no maximum of its own, and was recorded
// missing while its host took its area.
// Only a bend of the signal of its own counts: a label of an absent compound on a large neighbour's
// flank, fitted wherever the signal stood above the threshold, got a small component of the flank.
std::vector<std::optional<std::size_t>> label_positions(const SampleIntegration& window,
                                                        std::span<const std::size_t> detected,
                                                        std::span<const std::size_t> shoulders,
                                                        const std::vector<std::optional<std::size_t>>& matches,
                                                        std::span<const double> times) {
    std::vector<double> offsets;
    for (std::size_t i = 0; i < matches.size(); ++i)
        if (matches[i]) offsets.push_back(window.x[detected[*matches[i]]] - times[i]);
    const double drift = offsets.empty() ? 0.0 : numeric::nan_median(offsets);
    const auto distance = [&](std::size_t label, std::size_t position) {
        return std::abs(window.x[position] - times[label] - drift);
    };
    const auto nearest_label = [&](std::size_t position) {
        std::size_t best = 0;
        for (std::size_t j = 1; j < times.size(); ++j)
            if (distance(j, position) < distance(best, position)) best = j;
        return best;
    };
    std::vector<std::optional<std::size_t>> positions;
    const auto taken = [&](std::size_t p) { return std::find(positions.begin(), positions.end(), p) != positions.end(); };
    const auto own_of = [&](std::size_t label, std::span<const std::size_t> candidates) {
        std::optional<std::size_t> own;
        for (const std::size_t d : candidates) {
            if (distance(label, d) <= label_match_tolerance && nearest_label(d) == label && !taken(d) &&
                (!own || distance(label, d) < distance(label, *own))) {
                own = d;
            }
        }
        return own;
    };
    // A bend far from every peak is the baseline's, not a shoulder's (which may stand up to two peak
    // widths, some 5 s, from its host's apex).
    std::vector<std::size_t> flank_shoulders;
    std::copy_if(shoulders.begin(), shoulders.end(), std::back_inserter(flank_shoulders), [&](std::size_t s) {
        return std::any_of(detected.begin(), detected.end(), [&](std::size_t d) {
            return std::abs(window.x[s] - window.x[d]) <= 2.0 * label_match_tolerance;
        });
    });
    for (std::size_t i = 0; i < times.size(); ++i) {
        std::optional<std::size_t> own = own_of(i, detected);
        if (!own) own = own_of(i, flank_shoulders);
        positions.push_back(own);
    }
    return positions;
}

// Every multi fit names the component of the labels' peaks it holds, each label its own one.
void assign_components(std::span<const std::optional<std::size_t>> label_peaks, std::span<const double> x,
                       std::span<const std::size_t> matched, std::vector<LabelChoice>& choices) {
    for (std::size_t k = 0; k < matched.size(); ++k) {
        std::optional<FitCandidate>& model = choices[k].model;
        if (!model || !model->multi_flag || model->x.empty()) continue;
        std::vector<double> label_times;
        std::size_t own = 0;
        for (const std::size_t label : matched) {
            const double t = x[*label_peaks[label]];
            if (label == matched[k]) own = label_times.size();
            if (label == matched[k] || (t >= model->x.front() && t <= model->x.back())) label_times.push_back(t);
        }
        model->idx_interest = label_component(model->params, label_times, own);
    }
}

}  // namespace

numeric::Peaks detect_peaks(std::span<const double> y, std::optional<double> height, double prominence) {
    return numeric::find_peaks(y, {.min_height = height, .max_height = std::nullopt, .min_prominence = prominence});
}

std::vector<std::size_t> snap_targets(std::span<const double> x, std::span<const double> y,
                                      const model::FidParameters& settings) {
    const numeric::BaselineEstimate base =
        numeric::estimate_baseline(x, y, {.method = numeric::BaselineMethod::asymmetric_least_squares});
    std::vector<std::size_t> targets =
        detect_peaks(y, settings.minimum_peak_amplitude, std::max(settings.peak_prominence, 3.0 * base.noise))
            .positions;
    std::vector<double> corrected(y.size());
    std::transform(y.begin(), y.end(), base.baseline.begin(), corrected.begin(), std::minus<>());
    const SmoothingParams sp = smoothing_params(settings);
    const std::vector<std::size_t> shoulders = shoulders_of(
        corrected, numeric::smoother(corrected, sp.window, sp.order, smoothing_window), targets,
        settings.minimum_peak_amplitude.value_or(base.threshold), sp);
    targets.insert(targets.end(), shoulders.begin(), shoulders.end());
    std::sort(targets.begin(), targets.end());
    return targets;
}

std::vector<std::optional<std::size_t>> match_labels(std::span<const double> x,
                                                     std::span<const std::size_t> peak_positions,
                                                     std::span<const double> label_times) {
    std::vector<bool> taken(peak_positions.size(), false);
    std::vector<std::optional<std::size_t>> matches;
    for (const double t : label_times) {
        std::vector<std::size_t> candidates;
        for (std::size_t i = 0; i < peak_positions.size(); ++i) {
            if (std::abs(x[peak_positions[i]] - t) <= label_match_tolerance) candidates.push_back(i);
        }
        std::stable_sort(candidates.begin(), candidates.end(), [&](std::size_t a, std::size_t b) {
            return std::abs(x[peak_positions[a]] - t) < std::abs(x[peak_positions[b]] - t);
        });
        const auto free = std::find_if(candidates.begin(), candidates.end(),
                                       [&](std::size_t i) { return !taken[i]; });
        if (free == candidates.end()) {
            matches.emplace_back();
        } else {
            taken[*free] = true;
            matches.emplace_back(*free);
        }
    }
    return matches;
}

SampleIntegration integrate_sample(RunData& data_dict, const std::string& key, const model::FidParameters& settings,
                                   std::ostream& out) {
    numeric::clear_upper_vector_state();  // Qt work of the previous sample must not slow this one down
    const IntegrationMetadata& meta = labelled_metadata(data_dict);
    SampleRecord& record = data_dict.samples.at(key);
    const std::vector<double>& times = meta.retention_times;
    const double lo = *std::min_element(times.begin(), times.end()) - window_margin;
    const double hi = *std::max_element(times.begin(), times.end()) + window_margin;

    SampleIntegration window;
    std::vector<double> signal;
    cut_window(record.raw_data.column(*meta.time_column), record.raw_data.column(*meta.signal_column), lo,
               hi, window.x, signal);
    ProcessedData& processed = record.processed_data.emplace();

    if (window.x.size() < fewest_window_samples) {
        // Too little signal to estimate a baseline: nothing can be integrated, but the sample is
        // still recorded so that the run goes on and the figure shows what was there.
        out << "[Warning] Only " << window.x.size() << " samples of " << key
            << " lie inside the integration window; every label is recorded as missing.\n";
        for (const auto& label : meta.labels) processed.insert_or_assign(label, MissingPeak{});
        window.smoothed = signal;
        window.corrected = signal;
    } else {
        const SmoothingParams sp = smoothing_params(settings);
        window.smoothed = numeric::smoother(signal, sp.window, sp.order, smoothing_window);
        numeric::clip_negative(window.smoothed);
        const numeric::BaselineEstimate base = numeric::estimate_baseline(
            window.x, signal, {.method = numeric::BaselineMethod::asymmetric_least_squares});
        window.corrected.resize(window.smoothed.size());
        std::transform(window.smoothed.begin(), window.smoothed.end(), base.baseline.begin(),
                       window.corrected.begin(), [](double s, double b) { return std::max(s - b, 0.0); });
        // Noise wiggles on the tops of peaks are no peaks: a label matched to one is fitted off its
        // apex. The prominence in force is at least three noise deviations.
        const double prominence = std::max(settings.peak_prominence, 3.0 * base.noise);
        const double threshold = settings.minimum_peak_amplitude.value_or(base.threshold);
        const numeric::Peaks peaks = detect_peaks(window.corrected, threshold, prominence);
        const std::vector<std::size_t> shoulders =
            shoulders_of(window.corrected, window.corrected, peaks.positions, threshold, sp);
        const std::vector<std::optional<std::size_t>> label_peaks = label_positions(
            window, peaks.positions, shoulders, match_labels(window.x, peaks.positions, times), times);
        std::vector<std::size_t> positions = peaks.positions;  // detected peaks and flank peaks
        for (const auto& p : label_peaks)
            if (p && !std::binary_search(peaks.positions.begin(), peaks.positions.end(), *p)) positions.push_back(*p);
        std::sort(positions.begin(), positions.end());

        std::vector<std::size_t> matched;  // label indices with a peak
        for (std::size_t i = 0; i < meta.labels.size(); ++i)
            if (label_peaks[i]) matched.push_back(i);
        std::optional<NeighbourhoodBounds> neighbourhood;
        const bool search_neighbours = settings.gaussian_fit_mode != model::FitMode::single;
        if (search_neighbours && !matched.empty()) neighbourhood.emplace(window, peaks, settings);
        const auto neighbours_of = [&](std::size_t peak) {
            std::vector<std::size_t> found = peaks_sharing_fit_region(window.x, window.corrected, positions, peak,
                                                                      settings);
            if (neighbourhood && std::binary_search(peaks.positions.begin(), peaks.positions.end(), peak)) {
                const std::vector<std::size_t> more = neighbourhood->neighbours(peaks, peak);
                found.insert(found.end(), more.begin(), more.end());
                std::sort(found.begin(), found.end());
                found.erase(std::unique(found.begin(), found.end()), found.end());
            }
            return found;
        };
        // The labels' models are chosen side by side; the areas are then integrated in label order,
        // so the ensemble draws from the shared random generator do not depend on timing.
        const auto peak_of = [&](std::size_t label) { return *label_peaks[label]; };
        std::vector<LabelChoice> choices = io::run_in_order<LabelChoice>(
            matched.size(), io::core_count(), [&](std::size_t k) {
                const std::size_t peak = peak_of(matched[k]);
                LabelChoice choice;
                std::ostringstream text;
                try {
                    const std::vector<std::size_t> neighbours = neighbours_of(peak);
                    choice.model = choose_gaussian_model(window.x, window.corrected, peak, neighbours, settings,
                                                         label_fit_mode(settings.gaussian_fit_mode, neighbours), text);
                } catch (const std::exception& e) {
                    choice.failure = e.what();
                }
                choice.text = text.str();
                return choice;
            });
        assign_components(label_peaks, window.x, matched, choices);
        std::size_t next = 0;
        for (std::size_t i = 0; i < meta.labels.size(); ++i) {
            const std::string& label = meta.labels[i];
            if (!label_peaks[i]) {
                processed.insert_or_assign(label, MissingPeak{});
                continue;
            }
            LabelChoice& choice = choices[next++];
            out << choice.text;
            std::string failure = std::move(choice.failure);
            if (choice.model) {
                try {
                    FitGaussiansResult fit =
                        integrate_gaussian_model(std::move(*choice.model), window.x, peak_of(i), settings);
                    Curve curve = fit.curve;
                    processed.insert_or_assign(label, peak_record(std::move(fit)));
                    window.fitted.emplace_back(label, std::move(curve));
                    continue;
                } catch (const std::exception& e) {
                    failure = e.what();
                }
            }
            out << "[Warning] Failed to fit " << label << " in " << key << ": " << failure << '\n';
            processed.insert_or_assign(label, MissingPeak{});
        }
    }

    return window;
}

}  // namespace elutra::fid
