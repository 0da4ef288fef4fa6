#pragma once
// The interactive analysis window of one sample and one compound group: one stacked subplot per
// trace, peaks chosen by clicks (or automatically at the reference retention times for later
// samples), keys to finish, undo, navigate and reset, and a nested event loop that waits until the
// user presses Enter or closes the window.
//
//   GDGTAnalyzer analyzer(table, {"1302", "1300"}, {20.0, 40.0}, gdgt_dict, 4000, "S1",
//                         /*is_reference=*/true, 10, 9, 3, 0.01, 2.0, std::nullopt,
//                         {.message_callback = log});
//   AnalyzerResult result = analyzer.run();   // throws elutra::Cancelled when the window is closed
//   result.fig.save_png(folder / "S1_isoGDGTs.png");
//   group_window = analyzer.window_bounds();  // the display window the user left
//
// Everything runs on the GUI thread; the analyzer must outlive its run() call and is used once.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include <QColor>

#include "analysis/analyzer_core.hpp"
#include "analysis/analyzer_settings.hpp"
#include "analysis/peak_records.hpp"
#include "figure/figure.hpp"
#include "figure/zoom_pan.hpp"
#include "input/sample_table.hpp"

class QEventLoop;
class QTimer;

namespace elutra::analysis {

using MessageCallback = std::function<void(const std::string&)>;

// What one analysis needs besides the sample, its group and the run's parameters.
struct AnalysisContext {
    RunContext run;
    PeakResults reference_peaks;       // empty: none
    MessageCallback message_callback;  // receives user messages; standard output when absent
};

// The keyword arguments of the positional constructor.
struct GDGTAnalyzerOptions {
    std::optional<double> min_PA;  // NOLINT(readability-identifier-naming): minimum peak amplitude, absent = automatic
    PeakResults reference_peaks;   // empty: none
    bool cheers = false;           // play the feedback sounds
    bool debug = false;            // debug diagnostics on the error stream
    std::string time_column = "RT (min)";
    model::SchemaType schema_type = model::SchemaType::multi_channel;
    bool use_asymmetric_peak_integration = false;
    bool enable_peak_deconvolution = true;
    bool clip_negative_amplitudes = true;
    MessageCallback message_callback;  // receives user messages; standard output when absent
};

// What run() hands back. The figure is closed but keeps its content for export.
struct AnalyzerResult {
    PeakResults peak_results;     // compound name to record
    figure::Figure fig;
    PeakResults reference_peaks;  // the reference map to use for the following samples
    bool t_pressed = false;       // "t" was pressed: these results replace the group's references
};

enum class ActionKind { select_peak, add_nopeak };
[[nodiscard]] std::string_view action_name(ActionKind kind);

// An undoable action; the key is (subplot position, peak position) or (subplot position, "nopeak-N").
struct Action {
    ActionKind kind;
    PeakKey key;
};

// A trace whose number of entries differs from its number of compounds.
struct CountMismatch {
    std::string trace;
    std::size_t expected = 0;
    std::size_t selected = 0;
};

class GDGTAnalyzer {
public:
    // window_bounds: [start, end] of the visible time range in minutes; the run's parameters are
    // taken as they are (the driver checked them).
    GDGTAnalyzer(input::SampleTable df, std::vector<std::string> traces, model::TimeWindow window_bounds,
                 TraceCompoundMap GDGT_dict, std::string sample_name, bool is_reference,  // NOLINT
                 const model::PeakParameters& parameters, AnalysisContext context = {});
    // The same with the parameters as positional arguments: gaus_iterations: model evaluations
    // allowed per curve fit; max_peaks: neighbourhood cap; sw, sf: smoothing window and order;
    // pk_sns: boundary slope threshold; pk_pr: minimum prominence; max_PA: maximum peak amplitude
    // (absent: none).
    GDGTAnalyzer(input::SampleTable df, std::vector<std::string> traces,
                 model::TimeWindow window_bounds, TraceCompoundMap GDGT_dict,  // NOLINT
                 std::size_t gaus_iterations, std::string sample_name, bool is_reference,
                 std::size_t max_peaks, std::size_t sw, std::size_t sf, double pk_sns, double pk_pr,
                 std::optional<double> max_PA, GDGTAnalyzerOptions options = {});  // NOLINT
    // A window on traces conditioned beforehand (on any thread): it draws them as they are.
    GDGTAnalyzer(input::SampleTable df, AnalyzerCore core, model::TimeWindow window_bounds, std::string sample_name,
                 bool is_reference, PeakResults reference_peaks = {}, MessageCallback message_callback = {});
    GDGTAnalyzer(const GDGTAnalyzer&) = delete;
    GDGTAnalyzer& operator=(const GDGTAnalyzer&) = delete;
    ~GDGTAnalyzer();

    // Builds the window, auto-selects for a later sample, waits for Enter and returns the results.
    // Throws elutra::Cancelled when the window is closed before a successful Enter; set-up errors
    // (a missing trace column, a trace without any finite value) propagate.
    AnalyzerResult run();

    // --- figure and display window
    figure::Figure& plot_data();
    void setup_subplot(std::size_t position);
    void highlight_subplot();
    void add_window_controls();
    void apply_window_bounds(double start, double end);
    // The visible time range of every subplot, within the display window's neighbourhood; y follows
    // the visible data. Unlike apply_window_bounds, it leaves the display window as it is.
    void set_view(double left, double right);
    // Zooms the time axis around `time` by wheel steps (positive: in), pans by minutes, and goes
    // back to the whole display window (Home, or the button).
    void zoom_view(double time, double steps);
    void pan_view(double minutes);
    void reset_view();
    [[nodiscard]] double _visible_ymax(std::size_t position) const;
    [[nodiscard]] double _annotation_y(std::size_t position, double level) const;
    void _refresh_peak_annotations_for_axis(std::size_t position);
    void _set_status_message(std::string_view text, const QColor& color = Qt::red);
    void _register_failed_fit(std::size_t position, std::size_t peak, double rt, const std::string& reason);
    void _emit_message(const std::string& text) const;
    void nice() const;
    void oof() const;

    // --- waiting
    void _show_and_wait();
    void _check_wait_state();
    void _on_close();

    // --- selection and keys
    void on_click(const figure::MouseEvent& event);
    // A press and release without a drag between them is a click; a drag with the left button pans.
    void on_press(const figure::MouseEvent& event);
    void on_move(const figure::MouseEvent& event);
    void on_release();
    void on_key(const figure::KeyEvent& event);
    void handle_peak_selection(std::size_t position, std::size_t peak);
    // The detected peak a click means: within the fixed time any peak, beyond it only one not yet selected.
    [[nodiscard]] std::optional<std::size_t> clicked_peak(std::size_t position, double time, double tolerance) const;
    void _register_no_peak(std::size_t position, double time, const QColor& text_color);
    // Picks every reference compound's peak nearest its reference time, within the compound's
    // tolerance (minutes; reference_tolerance when it has none), or marks it absent there.
    void auto_select_peaks(const ReferenceTolerances& tolerances = {});
    // Draws picks worked out beforehand (AnalyzerCore::auto_picks) as auto_select_peaks draws its own.
    void draw_picks(const std::vector<PeakPick>& picks);
    // Turns the window into the page that is saved: page size, no highlight, help, status or button.
    void prepare_saved_figure();
    void undo_last_action();
    void clear_peaks_subplot(std::size_t position);
    void clear_all_peaks();
    [[nodiscard]] std::vector<CountMismatch> _validate_peak_selection_counts() const;

    // --- state
    [[nodiscard]] const std::vector<std::string>& traces() const { return _core.traces(); }
    [[nodiscard]] const std::string& sample_name() const { return _sample_name; }
    [[nodiscard]] bool is_reference() const { return _is_reference; }
    [[nodiscard]] const RunContext& run_context() const { return _core.run_context(); }
    [[nodiscard]] bool cheers() const { return _cheers; }
    // The display window; the driver copies it back into the compound set after run().
    [[nodiscard]] model::TimeWindow window_bounds() const { return _window_bounds; }
    [[nodiscard]] const AnalyzerCore& core() const { return _core; }
    [[nodiscard]] const IntegratedPeaks& integrated_peaks() const { return _core.integrated_peaks; }
    [[nodiscard]] const std::vector<Action>& action_stack() const { return _action_stack; }
    [[nodiscard]] const PeakResults& peak_results() const { return _peak_results; }
    [[nodiscard]] const PeakResults& reference_peaks() const { return _reference_peaks; }
    [[nodiscard]] std::size_t current_ax_idx() const { return _current_ax_idx; }
    [[nodiscard]] std::size_t nopeak_id() const { return _nopeak_id; }
    [[nodiscard]] bool t_pressed() const { return _t_pressed; }
    [[nodiscard]] bool finished() const { return _finished; }
    [[nodiscard]] bool cancelled() const { return _cancelled; }
    // The figure while the analyzer owns it (from plot_data() until run() returns), else null.
    [[nodiscard]] figure::Figure* fig() { return _fig ? &*_fig : nullptr; }
    // The window text boxes, once "w" has added them.
    [[nodiscard]] const figure::TextBox* text_box_min() const;
    [[nodiscard]] const figure::TextBox* text_box_max() const;
    // The annotation of a peak or the text of a marker, while it is drawn.
    [[nodiscard]] const figure::Text* annotation(const PeakKey& key) const;
    // The legend and the key help line, once the figure is made.
    [[nodiscard]] const figure::Legend* legend() const { return _legend ? &*_legend : nullptr; }
    [[nodiscard]] const figure::Text* key_help() const { return _key_help ? &*_key_help : nullptr; }
    // The status line, once something was shown in it.
    [[nodiscard]] const figure::Text* status_text() const;
    // The line from a peak's apex to its annotation, while the annotation sits away from its place.
    [[nodiscard]] const figure::Line* leader(const PeakKey& key) const;

private:
    // What is drawn for one entry: shading and annotation of a peak, or line and text of a marker.
    struct Drawn {
        PeakKey key;
        figure::Artist shape;
        figure::Text text;
        figure::Line leader{};
        figure::Line fit{};
    };

    [[nodiscard]] figure::Axes& axes(std::size_t position);
    [[nodiscard]] const figure::Axes& axes(std::size_t position) const;
    void set_bottom_xlabel();
    void draw_pick(const PeakPick& pick);
    void draw_fit(const PeakPick& pick);
    void finish();
    void submit_window_text();
    void connect_interaction();
    void disconnect_all();
    [[nodiscard]] Drawn* find_drawn(const PeakKey& key);
    [[nodiscard]] const Drawn* find_drawn(const PeakKey& key) const;
    void forget_drawn(const PeakKey& key);
    void forget_drawn_of_subplot(std::size_t position);
    void push_action(ActionKind kind, PeakKey key);
    void add_view_controls();
    // Puts the visible annotations of a subplot at their places, moving those that would cover
    // another annotation or a peak's apex, with a leader line back to the peak.
    void _arrange_annotations(std::size_t position);

    input::SampleTable _df;
    AnalyzerCore _core;
    model::TimeWindow _window_bounds;
    std::string _sample_name;
    bool _is_reference;
    bool _cheers;
    PeakResults _reference_peaks;
    MessageCallback _message_callback;

    std::optional<figure::Figure> _fig;
    std::vector<int> _connections;
    std::vector<Drawn> _drawn;
    std::vector<Action> _action_stack;
    PeakResults _peak_results;
    std::size_t _nopeak_id = 0;
    std::size_t _current_ax_idx = 0;
    bool _t_pressed = false;
    bool _finished = false;
    bool _cancelled = false;
    bool _window_controls_added = false;
    bool _application_given = false;  // a Qt application existed before run() made the figure
    std::optional<figure::TextBox> _text_box_min;
    std::optional<figure::TextBox> _text_box_max;
    std::optional<figure::Text> _status_text;
    std::optional<figure::Text> _key_help;
    std::optional<figure::Legend> _legend;
    figure::ClickOrDrag _gesture;  // the press of a click or drag in progress
    std::optional<figure::Button> _full_view_button;
    QEventLoop* _wait_loop = nullptr;
    QTimer* _wait_timer = nullptr;
};

}  // namespace elutra::analysis
