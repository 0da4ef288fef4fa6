/*
 * Runs the interactive peak-selection window for one sample. Each trace of the compound group is
 * conditioned and drawn in its own subplot. Automatic picks are made unless the sample is the
 * reference, and the key, mouse and scroll handlers are connected before the window is shown.
 * run() waits until the work is finished or the window is closed, disconnects every handler,
 * merges the results into the reference peaks for a reference sample, and hands back the figure
 * resized as a fixed page. Window bounds can be typed into two text boxes, and status text,
 * messages and optional sounds report to the user.
 */
#include "analysis/window/gdgt_analyzer.hpp"
#include "analysis/window/trace_annotations.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <iostream>
#include <limits>

#include <QCoreApplication>
#include <QEventLoop>
#include <QTimer>
#include <fmt/format.h>

#include "analysis/window/feedback_sound.hpp"
#include "analysis/window/trace_styles.hpp"
#include "analysis/window/window_layout.hpp"
#include "io/csv_reader.hpp"
#include "io/data_paths.hpp"
#include "io/error.hpp"
#include "io/number_text.hpp"

namespace elutra::analysis {
namespace {

// With an application running, a timer checks every 50 ms whether the wait is over; without one,
// events are served in passes of 0.05 s.
constexpr int wait_interval_ms = 50;
constexpr double poll_seconds = 0.05;

// Maps the long constructor's separate numbers onto the parameter record, casting the counts to
// long; the minimum amplitude and the switches come from the options.
model::PeakParameters parameters_of(std::size_t gaus_iterations, std::size_t max_peaks, std::size_t sw, std::size_t sf,
                                    double pk_sns, double pk_pr, std::optional<double> max_PA,  // NOLINT
                                    const GDGTAnalyzerOptions& options) {
    model::PeakParameters parameters;
    parameters.peak_neighborhood_n = static_cast<long>(max_peaks);
    parameters.smoothing_window = static_cast<long>(sw);
    parameters.smoothing_factor = static_cast<long>(sf);
    parameters.gaus_iterations = static_cast<long>(gaus_iterations);
    parameters.minimum_peak_amplitude = options.min_PA;
    parameters.maximum_peak_amplitude = max_PA;
    parameters.peak_boundary_derivative_sensitivity = pk_sns;
    parameters.peak_prominence = pk_pr;
    parameters.use_asymmetric_peak_integration = options.use_asymmetric_peak_integration;
    parameters.enable_peak_deconvolution = options.enable_peak_deconvolution;
    parameters.clip_negative_amplitudes = options.clip_negative_amplitudes;
    parameters.cheers = options.cheers;
    parameters.debug = options.debug;
    return parameters;
}

// A window boundary typed by the user: a finite decimal number, blanks around it allowed.
double parse_window_boundary(const std::string& text) {
    // A value that parses but is not finite is rejected as well, so the bounds stay usable as axis
    // limits.
    const std::optional<double> value = io::parse_number_cell(text);
    if (!value || !std::isfinite(*value)) {
        throw ValueError(fmt::format("'{}' is not a finite decimal number", text));
    }
    return *value;
}

// A closed interval: points exactly on either bound count as inside, and a NaN x never does.
bool inside(double x, double start, double end) { return start <= x && x <= end; }

}  // namespace

// Splits the context: its run settings go into the core, while its reference peaks and message
// callback stay with the analyzer.
GDGTAnalyzer::GDGTAnalyzer(input::SampleTable df, std::vector<std::string> traces, model::TimeWindow window_bounds,
                           TraceCompoundMap GDGT_dict, std::string sample_name, bool is_reference,  // NOLINT
                           const model::PeakParameters& parameters, AnalysisContext context)
    : GDGTAnalyzer(std::move(df), AnalyzerCore(std::move(traces), std::move(GDGT_dict), parameters, std::move(context.run)),
                   window_bounds, std::move(sample_name), is_reference, std::move(context.reference_peaks),
                   std::move(context.message_callback)) {}

// Whether sounds play is read from the cheers flag of the core's parameters.
GDGTAnalyzer::GDGTAnalyzer(input::SampleTable df, AnalyzerCore core, model::TimeWindow window_bounds,
                           std::string sample_name, bool is_reference, PeakResults reference_peaks,
                           MessageCallback message_callback)
    : _df(std::move(df)),
      _core(std::move(core)),
      _window_bounds(window_bounds),
      _sample_name(std::move(sample_name)),
      _is_reference(is_reference),
      _cheers(_core.parameters().cheers),
      _reference_peaks(std::move(reference_peaks)),
      _message_callback(std::move(message_callback)) {}

// Builds the parameter record from the separate numbers and the context from the options, then
// delegates.
GDGTAnalyzer::GDGTAnalyzer(input::SampleTable df, std::vector<std::string> traces,
                           model::TimeWindow window_bounds, TraceCompoundMap GDGT_dict,  // NOLINT
                           std::size_t gaus_iterations, std::string sample_name, bool is_reference,
                           std::size_t max_peaks, std::size_t sw, std::size_t sf, double pk_sns,
                           double pk_pr, std::optional<double> max_PA,  // NOLINT
                           GDGTAnalyzerOptions options)
    : GDGTAnalyzer(std::move(df), std::move(traces), window_bounds, std::move(GDGT_dict), std::move(sample_name),
                   is_reference, parameters_of(gaus_iterations, max_peaks, sw, sf, pk_sns, pk_pr, max_PA, options),
                   {.run = {.time_column = options.time_column, .schema_type = options.schema_type},
                    .reference_peaks = options.reference_peaks,
                    .message_callback = options.message_callback}) {}

// Disconnects here as well, so no handler keeps pointing at a destroyed analyzer when run() left
// early.
GDGTAnalyzer::~GDGTAnalyzer() { disconnect_all(); }

AnalyzerResult GDGTAnalyzer::run() {
    // Recorded before showing: without a QCoreApplication, the wait serves events itself instead
    // of running a nested loop.
    _application_given = QCoreApplication::instance() != nullptr;
    plot_data();
    // The first subplot starts as the current one, and highlight_subplot marks it in red.
    _current_ax_idx = 0;
    highlight_subplot();
    // Closing the window before finishing marks the run as cancelled and ends the wait.
    _connections.push_back(_fig->on_close([this] { _on_close(); }));
    if (!_is_reference) {
        // Automatic picks come first, so the user sees them when the window opens.
        auto_select_peaks();
    }
    connect_interaction();
    _show_and_wait();
    disconnect_all();
    // A close after finishing still returns the results; only a close before it throws.
    if (_cancelled && !_finished) {
        throw Cancelled(fmt::format("The analysis window of {} was closed before Enter.", _sample_name));
    }
    // An empty reference map takes the results whole, while update replaces only the compounds
    // found in this sample and keeps the others.
    if (_is_reference) {
        if (_reference_peaks.empty()) {
            _reference_peaks = _peak_results;
        } else {
            _reference_peaks.update(_peak_results);
        }
    }
    // Prepared only after the wait, so the highlight, help and status stay visible while the user
    // works.
    prepare_saved_figure();
    // The figure is moved into the result and _fig is reset, so later calls see no figure to
    // touch.
    AnalyzerResult result{_peak_results, std::move(*_fig), _reference_peaks, _t_pressed};
    _fig.reset();
    return result;
}

void GDGTAnalyzer::connect_interaction() {
    // Each connection id is kept so that disconnect_all can remove it.
    _connections.push_back(_fig->on_key_press([this](const figure::KeyEvent& e) { on_key(e); }));
    _connections.push_back(_fig->on_mouse_press([this](const figure::MouseEvent& e) { on_press(e); }));
    _connections.push_back(_fig->on_mouse_move([this](const figure::MouseEvent& e) { on_move(e); }));
    _connections.push_back(_fig->on_mouse_release([this](const figure::MouseEvent&) { on_release(); }));
    _connections.push_back(_fig->on_scroll([this](const figure::MouseEvent& e) { zoom_view(e.x, e.scroll); }));
    add_view_controls();
}

// The figure outlives the analyzer once handed to the driver: no callback may reach back.
void GDGTAnalyzer::disconnect_all() {
    // Without a figure there is nothing to disconnect from; the ids are dropped either way.
    if (_fig) {
        for (const int id : _connections) {
            _fig->disconnect(id);
        }
    }
    _connections.clear();
}

// The saved figure is the page the results are kept on: the same size on every screen, and none of
// the state of the interaction that made them (highlight, key help, status, button).
void GDGTAnalyzer::prepare_saved_figure() {
    if (_full_view_button) {
        _full_view_button->set_visible(false);
    }
    for (std::optional<figure::Text>* overlay : {&_key_help, &_status_text}) {
        if (*overlay) {
            (*overlay)->set_visible(false);
        }
    }
    // The page size in inches comes from the fixed page pixels, regardless of the screen the
    // window was on.
    _fig->set_size_inches(page_pixels.width() / figure::pixels_per_inch, page_pixels.height() / figure::pixels_per_inch);
    for (std::size_t i = 0; i < traces().size(); ++i) {
        // Every subplot gets black spines, since the red highlight belongs to the interaction.
        axes(i).set_spines(Qt::black);
        _arrange_annotations(i);  // their places were found in the window's pixels
    }
}

// ---------------------------------------------------------------- figure

figure::Figure& GDGTAnalyzer::plot_data() {
    // Checked first, because set_bottom_xlabel indexes the last trace.
    if (traces().empty()) {
        throw ValueError(fmt::format("Sample {}: the compound group has no trace to show.", _sample_name));
    }
    figure::ensure_application();
    // The window is sized to the screen; the page size replaces it in prepare_saved_figure.
    const QSize size = window_pixels_on_screen();
    _fig.emplace(size.width() / figure::pixels_per_inch, size.height() / figure::pixels_per_inch,
                 static_cast<int>(traces().size()), true);
    _fig->set_window_title("Sample: " + _sample_name);
    for (std::size_t i = 0; i < traces().size(); ++i) {
        setup_subplot(i);
    }
    set_bottom_xlabel();
    _fig->suptitle("Sample: " + _sample_name, 16.0, true);
    _legend = _fig->legend(legend_entries(), 0.5, legend_top);
    _key_help = _fig->text(0.5, key_help_top, key_help_text(),
                           {.ha = figure::HAlign::center, .va = figure::VAlign::top, .font_size = 8.0,
                            .color = figure::color("dimgrey")});
    return *_fig;
}

void GDGTAnalyzer::setup_subplot(std::size_t position) {
    // Conditioning the same data gives the same trace: one conditioned beforehand is drawn as it is.
    const ConditionedTrace& trace =
        _core.is_conditioned(position) ? _core.trace(position) : _core.condition_trace(position, _df);
    figure::Axes& ax = axes(position);
    // The baseline is raw minus corrected: a raw value of 120 with a corrected value of 20 gives a
    // baseline of 100.
    std::vector<double> baseline(trace.raw.size());
    std::transform(trace.raw.begin(), trace.raw.end(), trace.y_corrected.begin(), baseline.begin(), std::minus<>());
    ax.plot(trace.x, trace.raw, raw_data_style());
    ax.plot(trace.x, baseline, baseline_style());
    ax.plot(trace.x, trace.y_filtered, smoothed_style());
    const auto [start, end] = _window_bounds;
    ax.set_xlim(start, end);
    ax.set_ylabel(trace_axis_label(traces()[position], _core.GDGT_dict()));

    // The y range is taken from the smoothed trace inside the window bounds only, skipping NaN.
    double low = std::numeric_limits<double>::infinity();
    double high = -low;
    for (std::size_t k = 0; k < trace.x.size(); ++k) {
        if (inside(trace.x[k], start, end) && !std::isnan(trace.y_filtered[k])) {
            low = std::min(low, trace.y_filtered[k]);
            high = std::max(high, trace.y_filtered[k]);
        }
    }
    // Adds 10% headroom: smoothed values from 0 to 50 give a top of 55.
    const double top = high + 0.1 * (high - low);
    // An empty window, or one with nothing above zero, would give an empty or inverted range.
    ax.set_ylim(0.0, top > 0.0 && std::isfinite(top) ? top : 1.0);
}

void GDGTAnalyzer::highlight_subplot() {
    for (std::size_t i = 0; i < traces().size(); ++i) {
        // Only the current subplot gets red spines, and the figure is redrawn at once.
        axes(i).set_spines(i == _current_ax_idx ? Qt::red : Qt::black);
    }
    _fig->draw();
}

void GDGTAnalyzer::set_bottom_xlabel() {
    const std::string& column = run_context().time_column;
    // Only the bottom subplot carries the time label, built from the time column and what
    // times_corrected gives for it.
    axes(traces().size() - 1)
        .set_xlabel(time_axis_label(column, times_corrected(_df, column, run_context().schema_type)));
}

// Subplot positions are size_t in the analyzer but int in the figure.
figure::Axes& GDGTAnalyzer::axes(std::size_t position) { return _fig->axes(static_cast<int>(position)); }

const figure::Axes& GDGTAnalyzer::axes(std::size_t position) const {
    return _fig->axes(static_cast<int>(position));
}

// ---------------------------------------------------------------- display window

void GDGTAnalyzer::add_window_controls() {
    // Guarded so that a second call adds no second pair of boxes.
    if (_window_controls_added) {
        return;
    }
    const auto [start, end] = _window_bounds;
    _text_box_min = _fig->add_text_box({0.25, 0.025, 0.05, 0.02}, "Window start: ", io::format_double(start));
    _text_box_max = _fig->add_text_box({0.65, 0.025, 0.05, 0.02}, "Window end: ", io::format_double(end));
    // Submitting either box reads both, so the window changes only when both texts parse.
    _text_box_min->on_submit([this](const std::string&) { submit_window_text(); });
    _text_box_max->on_submit([this](const std::string&) { submit_window_text(); });
    _window_controls_added = true;
}

void GDGTAnalyzer::submit_window_text() {
    try {
        const double start = parse_window_boundary(_text_box_min->text());
        const double end = parse_window_boundary(_text_box_max->text());
        apply_window_bounds(start, end);
    } catch (const ValueError& error) {
        std::cout << "Invalid input for window boundaries: " << error.what() << std::endl;
    }
}

const figure::TextBox* GDGTAnalyzer::text_box_min() const {
    // Null until add_window_controls has run.
    return _text_box_min ? &*_text_box_min : nullptr;
}

const figure::TextBox* GDGTAnalyzer::text_box_max() const {
    return _text_box_max ? &*_text_box_max : nullptr;
}

void GDGTAnalyzer::apply_window_bounds(double start, double end) {
    // The bounds are stored even without a figure, so a later plot_data uses them as the x limits.
    _window_bounds = {start, end};
    if (_fig) {
        set_view(start, end);
    }
}

double GDGTAnalyzer::_visible_ymax(std::size_t position) const {
    const auto [start, end] = axes(position).xlim();
    // Starts at 1, so the result is never below 1, even for a flat or negative stretch of signal.
    double largest = 1.0;
    // Init-captures: Clang before 16 cannot capture structured bindings.
    const auto consider = [&, start = start, end = end](std::span<const double> x,
                                                        std::span<const double> y) {
        // Pairs run only to the shorter of the two sequences.
        for (std::size_t k = 0; k < std::min(x.size(), y.size()); ++k) {
            if (inside(x[k], start, end) && !std::isnan(y[k])) {
                largest = std::max(largest, y[k]);
            }
        }
    };
    const ConditionedTrace& trace = _core.trace(position);
    consider(trace.x, trace.y_filtered);
    // The fitted curves of this trace count too, since a fit can rise above the smoothed data.
    for (const auto& [key, entry] : _core.integrated_peaks) {
        if (entry.trace == traces()[position] && entry.fit) {
            consider(entry.fit->first, entry.fit->second);
        }
    }
    return largest;
}

double GDGTAnalyzer::_annotation_y(std::size_t position, double level) const {
    const auto [low, high] = axes(position).ylim();
    // level is a fraction of the axis height: with limits 0 to 200, a level of 0.9 gives 180.
    return low + (high - low) * level;
}

void GDGTAnalyzer::_refresh_peak_annotations_for_axis(std::size_t position) {
    const auto [start, end] = axes(position).xlim();
    for (const auto& [key, entry] : _core.integrated_peaks) {
        // Entries of other traces, or those without drawn text, are skipped; only label visibility
        // follows the x range.
        Drawn* drawn = entry.trace == traces()[position] ? find_drawn(key) : nullptr;
        if (drawn == nullptr || !drawn->text.exists()) {
            continue;
        }
        drawn->text.set_visible(inside(entry.rt, start, end));
    }
    // Places are recomputed once the set of visible labels has changed.
    _arrange_annotations(position);
}

// ---------------------------------------------------------------- status, messages, sounds

void GDGTAnalyzer::_set_status_message(std::string_view text, const QColor& color) {
    // Nothing is shown before the figure exists or after it has been handed over in the result.
    if (!_fig) {
        return;
    }
    // The text object is created once at the bottom centre and reused afterwards.
    if (_status_text) {
        _status_text->set_text(text);
        _status_text->set_color(color);
    } else {
        _status_text = _fig->text(0.5, 0.01, text,
                                  {.ha = figure::HAlign::center, .va = figure::VAlign::bottom,
                                   .font_size = 10.0, .color = color});
    }
    _fig->draw();
}

const figure::Text* GDGTAnalyzer::status_text() const {
    return _status_text ? &*_status_text : nullptr;
}

void GDGTAnalyzer::_emit_message(const std::string& text) const {
    // Only a callback that returns normally skips the console print.
    if (_message_callback) {
        try {
            _message_callback(text);
            return;
        } catch (const std::exception&) {
            // A broken log must not lose the message: fall back to the console.
        }
    }
    std::cout << text << std::endl;
}

void GDGTAnalyzer::nice() const {
    // The sound plays only when cheers is set, and play_sound_and_wait blocks until the sound ends
    // or gives up.
    if (_cheers) {
        play_sound_and_wait(io::data_folder() / "nice.wav");
    }
}

void GDGTAnalyzer::oof() const {
    if (_cheers) {
        play_sound_and_wait(io::data_folder() / "oof.wav");
    }
}

// ---------------------------------------------------------------- waiting

void GDGTAnalyzer::_show_and_wait() {
    _fig->show();
    if (!_application_given) {
        // A console caller runs no event loop of its own: serve the window in short passes.
        while (_fig->exists() && !_finished) {
            figure::process_events(poll_seconds);
        }
        return;
    }
    // The timer checks the finish and close flags every 50 ms and quits the nested loop; the loop
    // and timer are reachable through the members only while it runs.
    QEventLoop loop;
    QTimer timer;
    timer.setInterval(wait_interval_ms);
    QObject::connect(&timer, &QTimer::timeout, [this] { _check_wait_state(); });
    _wait_loop = &loop;
    _wait_timer = &timer;
    timer.start();
    loop.exec();
    // Cleared after exec so that _check_wait_state cannot reach the destroyed locals.
    _wait_loop = nullptr;
    _wait_timer = nullptr;
}

void GDGTAnalyzer::_check_wait_state() {
    // The wait goes on while nothing has finished or been cancelled and the window still exists.
    if (!_finished && !_cancelled && _fig && _fig->exists()) {
        return;
    }
    if (_wait_timer != nullptr) {
        _wait_timer->stop();
    }
    // Quits only a running loop, so a call outside the wait does nothing.
    if (_wait_loop != nullptr && _wait_loop->isRunning()) {
        _wait_loop->quit();
    }
}

void GDGTAnalyzer::_on_close() {
    // A close after finishing is not a cancellation.
    if (!_finished) {
        _cancelled = true;
    }
    // Ends a nested wait at once rather than at the next timer tick.
    _check_wait_state();
}

}  // namespace elutra::analysis
