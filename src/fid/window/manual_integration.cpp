/*
 * An interactive figure for labelling peaks by hand: the constructor draws the signal and asks for
 * the first label, each click inside the axes gives the current label either a Gaussian fit of the
 * nearest detected peak or a missing mark, and Shift+Delete steps back one label, undoing its
 * drawing. Artists are kept as a stack with one group per answered label, so stepping back removes
 * exactly that step's drawing. run_peak_integrator_manual builds the window for one sample, waits
 * for Finished or for the window to close, throws Cancelled after Exit, and otherwise stores the
 * results in the sample and saves the figure.
 */
#include "fid/window/manual_integration.hpp"

#include <algorithm>
#include <cmath>
#include <exception>
#include <functional>
#include <limits>
#include <utility>

#include "fid/model_choice.hpp"
#include "figure/screen_fit.hpp"
#include "io/error.hpp"
#include "numeric/statistics.hpp"

namespace elutra::fid {

namespace {

// The wait loop hands control to the event loop in passes of this many seconds.
constexpr double wait_pass_seconds = 0.1;
constexpr double figure_dpi = 300.0;
constexpr figure::Rect finish_rect{0.82, 0.02, 0.15, 0.05};
constexpr figure::Rect exit_rect{0.82, 0.94, 0.15, 0.05};
// The help line runs under "Exit", between it and the plot.
constexpr PlotNavigation::Layout navigation_layout{{0.64, 0.02, 0.16, 0.05}, 0.91};
constexpr const char* key_help =
    "Click: the peak asked for \u00b7 Shift+Delete: step back \u00b7 Wheel: zoom \u00b7 Drag: pan \u00b7 "
    "Home: full view";

std::string ask_for(const std::string& label) { return "Click peak for: " + label; }

// The retention time recorded is the clicked time, not a value taken from the fit.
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

}  // namespace

ManualPeakIntegrator::ManualPeakIntegrator(std::vector<double> x, std::vector<double> y, numeric::Peaks peaks,
                                           std::vector<std::size_t> valleys, std::vector<std::string> labels,
                                           const model::FidParameters& settings, std::ostream& out)
    : _x(std::move(x)),
      _y(std::move(y)),
      _peaks(std::move(peaks)),
      _valleys(std::move(valleys)),
      _labels(std::move(labels)),
      _settings(settings),
      _out(out) {
    // Thrown before any figure is built, so no window appears for an empty label list.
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
    // Clicks reach onclick only while _taking_clicks is set; it is cleared after the last label
    // and by Finished.
    _navigation.emplace(_fig, _x, _y, navigation_layout, key_help, [this](const figure::MouseEvent& event) {
        if (_taking_clicks) onclick(event);
    });
    // Keys are ignored once Finished has been pressed.
    _fig.on_key_press([this](const figure::KeyEvent& event) {
        if (_taking_keys) on_key(event);
    });
    figure::fit_to_screen(_fig.window(), _fig.window()->size());
    _fig.show();
}

void ManualPeakIntegrator::onclick(const figure::MouseEvent& event) {
    if (!event.in_axes()) return;
    // Guard for clicks arriving after every label already has an answer.
    if (_index >= _labels.size()) {
        _out << "[Manual] All peaks have already been selected. No more selections expected.\n";
        return;
    }
    const double t = event.x;
    std::optional<std::size_t> nearest;
    double nearest_distance = std::numeric_limits<double>::infinity();
    // Nearest detected peak by absolute distance; with strict less-than, a tie keeps the earlier
    // position. Example: peaks at 1.0 and 1.4 min, click at 1.25 picks 1.4 (0.15 away), if within
    // click_tolerance.
    for (const std::size_t position : _peaks.positions) {
        const double distance = std::abs(_x[position] - t);
        if (distance < nearest_distance) {
            nearest_distance = distance;
            nearest = position;
        }
    }
    std::vector<figure::Artist> drawn;
    // No peak, or none close enough: the label is recorded as missing and the prompt still moves
    // on.
    if (!nearest || nearest_distance > click_tolerance) {
        record_missing(t, drawn);
        _artists_stack.push_back(std::move(drawn));
        advance();
        return;
    }
    // On a failed fit any partial drawing is removed and the label is recorded as missing, so each
    // step still pushes exactly one artist group and undo stays aligned with _index.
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
    // In single mode only the clicked peak is fitted; other modes search its neighbourhood.
    const bool search_neighbours = _settings.gaussian_fit_mode != model::FitMode::single;
    const std::vector<std::size_t> neighbours =
        search_neighbours
            ? find_peak_neighborhood_boundaries(_x, _y, _peaks, peak,
                                                static_cast<std::size_t>(_settings.peak_neighborhood_n), _settings)
            : std::vector<std::size_t>{peak};
    FitGaussiansResult fit = fit_gaussians(_x, _y, peak, neighbours, _settings, _settings.gaussian_fit_mode, _out);
    drawn.push_back(_fig.axes(0).fill_between(fit.curve.x, fit.curve.y, {.color = Qt::red, .alpha = 0.4}));
    // insert_or_assign replaces any earlier answer for this label.
    _processed_data.insert_or_assign(_labels[_index], manual_record(std::move(fit), t));
}

// A dashed grey line at the click marks a label with no peak.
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

// Key names are lower-cased, so any casing of the three accepted combinations steps back.
void ManualPeakIntegrator::on_key(const figure::KeyEvent& event) {
    const QString key = QString::fromStdString(event.key).toLower();
    if (key != "shift+delete" && key != "shift+del" && key != "shift+backspace") return;
    // Nothing to undo at the first label. After all labels are answered, _index equals the count
    // and steps back to the last one.
    if (_index == 0) return;
    --_index;
    _processed_data.erase(_labels[_index]);
    // Relies on the stack holding one group per answered label, which onclick keeps.
    for (figure::Artist& artist : _artists_stack.back()) artist.remove();
    _artists_stack.pop_back();
    show_prompt_for_current();
    _taking_clicks = true;
}

// Does not close the figure; wait ends on _finished. Labels not yet asked get no entry in the
// results.
void ManualPeakIntegrator::finish() {
    _prompt.set_text("");
    _taking_clicks = false;
    _taking_keys = false;
    _finished = true;
}

// Closing the figure also ends wait; _force_exit lets the caller tell Exit apart from Finished.
void ManualPeakIntegrator::exit_program() {
    _force_exit = true;
    _prompt.set_text("Exiting...");
    _fig.draw_now();
    _fig.close();
}

void ManualPeakIntegrator::save_figure(const std::filesystem::path& path, double dpi) {
    _navigation->prepare_for_saving();
    _fig.save_png(path, dpi);
}

// Ends on Finished or once the figure no longer exists, whichever comes first.
void ManualPeakIntegrator::wait() {
    while (!_finished && _fig.exists()) figure::process_events(wait_pass_seconds);
}

RunData& run_peak_integrator_manual(RunData& data_dict, const std::string& key, const model::FidParameters& settings,
                                    const std::filesystem::path& figures_path, std::ostream& out,
                                    const ManualWindowHook& on_window) {
    ManualWindowData data = manual_window_data(data_dict, key, settings);
    ManualPeakIntegrator window(std::move(data.x), std::move(data.corrected), std::move(data.peaks),
                                std::move(data.valleys), std::move(data.labels), settings, out);
    window.fig().set_window_title("Manual Integration: " + key);
    if (on_window) on_window(window);
    window.wait();
    // Thrown before anything is written to data_dict, so the sample keeps its earlier state.
    if (window.force_exit()) {
        const std::string message = "Manual integration was forcefully exited by the user.";
        out << message << '\n';
        throw Cancelled(message);
    }
    // at throws if the key is absent; results are stored before the figure is saved and closed.
    data_dict.samples.at(key).processed_data = window.processed_data();
    window.save_figure(figures_path / (key + ".png"), figure_dpi);
    window.fig().close();
    return data_dict;
}

}  // namespace elutra::fid
