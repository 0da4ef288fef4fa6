#include "fid/window/manual_integration.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "fid/model_choice.hpp"
#include "io/error.hpp"
#include "numeric/baseline_estimate.hpp"
#include "numeric/statistics.hpp"

namespace elutra::fid {

namespace {

constexpr double wait_pass_seconds = 0.1;
constexpr double figure_dpi = 300.0;
constexpr figure::Rect finish_rect{0.82, 0.02, 0.15, 0.05};
constexpr figure::Rect exit_rect{0.82, 0.94, 0.15, 0.05};

std::string ask_for(const std::string& label) { return "Click peak for: " + label; }

PeakResult manual_record(FitGaussiansResult fit, double clicked_time) {
    PeakResult record;
    record.median_area = numeric::nan_median(fit.ensemble);
    record.mean_area = numeric::mean(fit.ensemble);
    record.standard_deviation = numeric::standard_deviation(fit.ensemble, 1);
    record.ensemble_members = static_cast<long long>(fit.ensemble.size());
    record.model = std::move(fit.model);
    record.retention_time = clicked_time;
    return record;
}

std::vector<std::size_t> valleys_between(std::span<const double> y, std::span<const std::size_t> peaks) {
    std::vector<std::size_t> valleys;
    for (std::size_t i = 0; i + 1 < peaks.size(); ++i) {
        const auto first = y.begin() + static_cast<std::ptrdiff_t>(peaks[i]);
        const auto last = y.begin() + static_cast<std::ptrdiff_t>(peaks[i + 1]) + 1;
        valleys.push_back(static_cast<std::size_t>(std::min_element(first, last) - y.begin()));
    }
    return valleys;
}

// The labels to ask for and the time range of the window: from the labelled times, or from the
// stored label list's x limits.
struct ManualPlan {
    std::vector<std::string> labels;
    double lo = 0.0;
    double hi = 0.0;
};

ManualPlan manual_plan(const IntegrationMetadata& meta) {
    ManualPlan plan{meta.labels, 0.0, 0.0};
    if (plan.labels.empty()) throw ValueError("The peak dictionary holds no labels to integrate.");
    if (meta.has_retention_times()) {
        const auto [lowest, highest] = std::minmax_element(meta.retention_times.begin(), meta.retention_times.end());
        plan.lo = *lowest - manual_window_margin;
        plan.hi = *highest + manual_window_margin;
    } else if (meta.x_limits) {
        plan.lo = meta.x_limits->first - manual_window_margin;
        plan.hi = meta.x_limits->second + manual_window_margin;
    } else {
        throw ValueError("The stored peak labels come without \"x limits\".");
    }
    return plan;
}

}  // namespace

ManualPeakIntegrator::ManualPeakIntegrator(std::vector<double> x, std::vector<double> y, numeric::Peaks peaks,
                                           std::vector<std::size_t> valleys, std::vector<std::string> labels,
                                           FitSettings settings, std::string gaussian_fit_mode,
                                           std::size_t max_peaks_for_neighborhood, std::ostream& out)
    : _x(std::move(x)),
      _y(std::move(y)),
      _peaks(std::move(peaks)),
      _valleys(std::move(valleys)),
      _labels(std::move(labels)),
      _settings(settings),
      _gaussian_fit_mode(std::move(gaussian_fit_mode)),
      _max_peaks_for_neighborhood(max_peaks_for_neighborhood),
      _out(out) {
    if (_labels.empty()) throw ValueError("There are no peak labels to ask for.");
    figure::Axes& axes = _fig.axes(0);
    axes.axhline(0.0, {.color = Qt::black});
    axes.plot(_x, _y, {.color = Qt::black, .alpha = 0.6});
    figure::TextOptions prompt_options;
    prompt_options.coords = figure::Coords::axes;
    prompt_options.ha = figure::HAlign::center;
    prompt_options.va = figure::VAlign::center;
    _prompt = axes.text(0.5, 0.95, ask_for(_labels.front()), prompt_options);
    axes.set_xlabel("Retention Time (min)");
    axes.set_ylabel("Value (pA)");
    _finish_button = _fig.add_button(finish_rect, "Finished");
    _finish_button.on_clicked([this] { finish(); });
    _exit_button = _fig.add_button(exit_rect, "Exit");
    _exit_button.on_clicked([this] { exit_program(); });
    _fig.on_mouse_press([this](const figure::MouseEvent& event) {
        if (_taking_clicks) onclick(event);
    });
    _fig.on_key_press([this](const figure::KeyEvent& event) {
        if (_taking_keys) on_key(event);
    });
    _fig.show();
}

void ManualPeakIntegrator::onclick(const figure::MouseEvent& event) {
    if (!event.in_axes()) return;
    if (_index >= _labels.size()) {
        _out << "[Manual] All peaks have already been selected. No more selections expected.\n";
        return;
    }
    const double t = event.x;
    std::optional<std::size_t> nearest;
    double nearest_distance = std::numeric_limits<double>::infinity();
    for (const std::size_t position : _peaks.positions) {
        const double distance = std::abs(_x[position] - t);
        if (distance < nearest_distance) {
            nearest_distance = distance;
            nearest = position;
        }
    }
    std::vector<figure::Artist> drawn;
    if (!nearest || nearest_distance > click_tolerance) {
        record_missing(t, drawn);
        _artists_stack.push_back(std::move(drawn));
        advance();
        return;
    }
    try {
        fit_peak(*nearest, t, drawn);
    } catch (const std::exception& e) {
        _out << "[Manual Warning] Failed to fit " << _labels[_index] << ": " << e.what() << '\n';
        for (figure::Artist& artist : drawn) artist.remove();
        drawn.clear();
        record_missing(t, drawn);
    }
    _artists_stack.push_back(std::move(drawn));
    advance();
    if (_index == _labels.size()) {
        _out << "[Manual] All peaks selected. You can press Finished.\n";
        _taking_clicks = false;
    }
}

void ManualPeakIntegrator::fit_peak(std::size_t peak, double t, std::vector<figure::Artist>& drawn) {
    const bool search_neighbours = _gaussian_fit_mode == "both" || _gaussian_fit_mode == "multi";
    const std::vector<std::size_t> neighbours =
        search_neighbours
            ? find_peak_neighborhood_boundaries(_x, _y, _peaks, peak, _max_peaks_for_neighborhood, _settings)
            : std::vector<std::size_t>{peak};
    FitGaussiansResult fit = fit_gaussians(_x, _y, peak, neighbours, _settings, _gaussian_fit_mode, _out);
    drawn.push_back(_fig.axes(0).fill_between(fit.curve.x, fit.curve.y, {.color = Qt::red, .alpha = 0.4}));
    _processed_data.insert_or_assign(_labels[_index], manual_record(std::move(fit), t));
}

void ManualPeakIntegrator::record_missing(double t, std::vector<figure::Artist>& drawn) {
    drawn.push_back(_fig.axes(0).axvline(t, {.color = figure::color("grey"), .dash = figure::Dash::dashed}));
    _processed_data.insert_or_assign(_labels[_index], MissingPeak{MissingPeak::Style::manual});
}

void ManualPeakIntegrator::advance() {
    ++_index;
    if (_index < _labels.size()) {
        show_prompt_for_current();
    } else {
        _prompt.set_text("All peaks selected. Click 'Finished' to proceed.");
    }
}

void ManualPeakIntegrator::show_prompt_for_current() { _prompt.set_text(ask_for(_labels[_index])); }

void ManualPeakIntegrator::on_key(const figure::KeyEvent& event) {
    const QString key = QString::fromStdString(event.key).toLower();
    if (key != "shift+delete" && key != "shift+del" && key != "shift+backspace") return;
    if (_index == 0) return;
    --_index;
    _processed_data.erase(_labels[_index]);
    for (figure::Artist& artist : _artists_stack.back()) artist.remove();
    _artists_stack.pop_back();
    show_prompt_for_current();
    _taking_clicks = true;
}

void ManualPeakIntegrator::finish() {
    _prompt.set_text("");
    _taking_clicks = false;
    _taking_keys = false;
    _finished = true;
}

void ManualPeakIntegrator::exit_program() {
    _force_exit = true;
    _prompt.set_text("Exiting...");
    _fig.draw_now();
    _fig.close();
}

void ManualPeakIntegrator::wait() {
    while (!_finished && _fig.exists()) figure::process_events(wait_pass_seconds);
}

RunData& run_peak_integrator_manual(RunData& data_dict, const std::string& key, const AutoRunSettings& settings,
                                    std::ostream& out, const ManualWindowHook& on_window) {
    if (!data_dict.integration_metadata) throw ValueError("The run data has no \"Integration Metadata\".");
    const IntegrationMetadata& meta = *data_dict.integration_metadata;
    if (!meta.time_column || !meta.signal_column) {
        throw ValueError("The run data does not name its time and signal columns.");
    }
    SampleRecord& record = data_dict.samples.at(key);
    const ManualPlan plan = manual_plan(meta);
    const std::vector<double>& times = record.raw_data.column(*meta.time_column);
    const std::vector<double>& signal = record.raw_data.column(*meta.signal_column);
    if (times.size() != signal.size()) throw ValueError("The time and signal columns differ in length.");

    std::vector<double> x;
    std::vector<double> y;
    for (std::size_t i = 0; i < times.size(); ++i) {
        const double t = std::isnan(times[i]) ? 0.0 : times[i];
        if (t >= plan.lo && t <= plan.hi) {
            x.push_back(t);
            y.push_back(std::isnan(signal[i]) ? 0.0 : signal[i]);
        }
    }
    if (x.empty()) {
        throw ValueError(fmt::format("No samples of {} lie inside the integration window {} to {} min.", key,
                                     plan.lo, plan.hi));
    }
    const SmoothingParams& sp = settings.fit.smoothing_params;
    std::vector<double> smoothed = numeric::smoother(y, sp.window, sp.order, smoothing_window);
    numeric::clip_negative(smoothed);
    const numeric::BaselineEstimate base = numeric::estimate_baseline(
        x, smoothed,
        {.method = numeric::BaselineMethod::modified_polynomial, .polynomial_degree = manual_baseline_degree});
    std::vector<double> corrected(smoothed.size());
    std::transform(smoothed.begin(), smoothed.end(), base.baseline.begin(), corrected.begin(), std::minus<>());
    numeric::Peaks peaks = detect_peaks(corrected, settings.minimum_peak_amplitude.value_or(base.threshold),
                                        settings.peak_prominence);
    std::vector<std::size_t> valleys = valleys_between(corrected, peaks.positions);

    ManualPeakIntegrator window(std::move(x), std::move(corrected), std::move(peaks), std::move(valleys),
                                plan.labels, settings.fit, settings.gaussian_fit_mode,
                                settings.max_peaks_for_neighborhood, out);
    window.fig().set_window_title("Manual Integration: " + key);
    if (on_window) on_window(window);
    window.wait();
    if (window.force_exit()) {
        const std::string message = "Manual integration was forcefully exited by the user.";
        out << message << '\n';
        throw Cancelled(message);
    }
    record.processed_data = window.processed_data();
    window.fig().save_png(settings.fp / (key + ".png"), figure_dpi);
    window.fig().close();
    return data_dict;
}

}  // namespace elutra::fid
