/*
 * Builds the peak identification window and turns clicks into a label map. The constructor plots
 * the signal, adds the four limit fields and the Finished button, and hands mouse handling to
 * PlotNavigation, which passes on only the presses that stay clicks. on_click picks a time through
 * label_time, draws a dashed marker and asks for a label; add_label then records it in _positions,
 * _peak_order and _peak_dict along with its marker and text. on_key undoes the newest entry from
 * all five at once. finish copies the map into _result, and that ends the loop in wait.
 */
#include "fid/window/peak_id_window.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <utility>

#include <fmt/format.h>

#include "fid/rounding.hpp"
#include "figure/screen_fit.hpp"
#include "io/number_text.hpp"
#include "io/text.hpp"

namespace elutra::fid {

namespace {

constexpr double figure_width_in = 10.0;
constexpr double figure_height_in = 5.0;
constexpr double wait_pass_seconds = 0.1;
// A click this close to a label's marker repeats that label rather than marking a peak beside it.
constexpr double repeat_click_pixels = 4.0;
// Indexed together with limit_rects and with the arrays built in shown_limits and update_limits,
// so the order X0, X1, Y0, Y1 has to match in all four places.
constexpr const char* limit_names[] = {"X0", "X1", "Y0", "Y1"};
constexpr figure::Rect limit_rects[] = {
    {0.15, 0.02, 0.1, 0.04}, {0.3, 0.02, 0.1, 0.04}, {0.45, 0.02, 0.1, 0.04}, {0.6, 0.02, 0.1, 0.04}};
constexpr figure::Rect finish_rect{0.85, 0.02, 0.1, 0.04};
constexpr PlotNavigation::Layout navigation_layout{{0.71, 0.02, 0.13, 0.04}};
// The plot stands higher than usual, so its axis title clears the row of fields and buttons.
constexpr figure::Rect plot_box{0.125, 0.18, 0.775, 0.70};
constexpr const char* key_help =
    "Click: label a peak \u00b7 Shift+Backspace/Delete: undo \u00b7 Wheel: zoom \u00b7 Drag: pan \u00b7 "
    "Home: full view";
constexpr double label_height = 0.95;  // share of the plot's height where labels hang

// Rounds before formatting, so a limit of 16.96 is shown as 17.0 in whatever form format_double
// gives.
std::string one_decimal(double value) { return io::format_double(round_decimals(value, 1)); }

// What the fields X0, X1, Y0 and Y1 show.
std::array<double, 4> shown_limits(const figure::Axes& axes) {
    const auto [x0, x1] = axes.xlim();
    const auto [y0, y1] = axes.ylim();
    return {x0, x1, y0, y1};
}

// Labels hang near the top of whatever part of the signal is in view.
double label_y(const figure::Axes& axes) {
    const auto [bottom, top] = axes.ylim();
    // With y limits (-10, 90), labels hang at -10 + 0.95 × 100 = 85.
    return bottom + label_height * (top - bottom);
}

}  // namespace

LabelDialog::LabelDialog(const QString& prompt, const QString& initial, QWidget* parent)
    : QDialog(parent), _edit(new QLineEdit(initial, this)) {
    setWindowTitle("Peak Label");
    setModal(true);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(prompt, this));
    layout->addWidget(_edit);
    auto* ok = new QPushButton("OK", this);
    // As the default button, OK is what Enter triggers; selectAll below makes the first keystroke
    // replace the initial text.
    ok->setDefault(true);
    layout->addWidget(ok);
    connect(ok, &QPushButton::clicked, this, &QDialog::accept);
    _edit->selectAll();
}

std::string LabelDialog::value() const { return _edit->text().trimmed().toStdString(); }

AskLabel label_dialog_prompt() {
    return [](QWidget* parent, const std::string& prompt) -> std::optional<std::string> {
        LabelDialog dialog(QString::fromStdString(prompt), "peak", parent);
        // Only a rejected dialog gives nothing; an accepted field holding only spaces comes back
        // as an empty string, because value() trims it.
        if (dialog.exec() != QDialog::Accepted) return std::nullopt;
        return dialog.value();
    };
}

FID_Peak_ID::FID_Peak_ID(std::vector<double> x, std::vector<double> y, model::SelectionMethod selection_method,
                         std::optional<std::vector<std::size_t>> peak_positions, PeakIdPrompts prompts,
                         std::ostream& out)
    : _x(std::move(x)),
      _y(std::move(y)),
      _selection_method(selection_method),
      _peak_positions(std::move(peak_positions).value_or(std::vector<std::size_t>{})),
      _prompts(std::move(prompts)),
      _out(out),
      _fig(figure_width_in, figure_height_in) {
    _fig.set_subplot_box(plot_box);
    figure::Axes& axes = _fig.axes(0);
    axes.plot(_x, _y);
    axes.set_xlabel("Retention Time (min)");
    axes.set_ylabel("Value (pA)");
    // Read after plotting, so the fields start with the limits the plot chose for the data.
    const std::array<double, 4> initial = shown_limits(axes);
    for (std::size_t i = 0; i < 4; ++i) {
        figure::TextBox box = _fig.add_text_box(limit_rects[i], limit_names[i], one_decimal(initial[i]));
        box.on_submit([this](const std::string&) { update_limits(); });
        _limit_boxes.push_back(box);
    }
    _finish_button = _fig.add_button(finish_rect, "Finished");
    _finish_button.on_clicked([this] { finish(); });
    // Made after the plot has its limits, because the navigation records them as its full view.
    _navigation.emplace(_fig, _x, _y, navigation_layout, key_help,
                        [this](const figure::MouseEvent& event) { on_click(event); });
    _navigation->on_view_changed = [this] { view_changed(); };
    _fig.on_key_press([this](const figure::KeyEvent& event) { on_key(event); });
    // finish sets _finished before it closes the figure, so only a close by other means counts as
    // closed without finish.
    _fig.on_close([this] {
        if (!_finished) _closed_without_finish = true;
    });
    figure::fit_to_screen(_fig.window(), _fig.window()->size());
    _fig.show();
    // Gives the canvas keyboard focus, so the undo keys and Home work before the first click.
    _fig.canvas()->setFocusPolicy(Qt::StrongFocus);
    _fig.canvas()->setFocus();
}

double FID_Peak_ID::label_time(double clicked) const {
    // Times are rounded to 5 decimals so that the same spot always gives the same key in
    // _positions.
    if (_selection_method != model::SelectionMethod::nearest || _peak_positions.empty()) {
        return round_decimals(clicked, 5);
    }
    double best = std::numeric_limits<double>::quiet_NaN();
    double best_distance = std::numeric_limits<double>::infinity();
    for (const std::size_t position : _peak_positions) {
        const double distance = std::abs(_x.at(position) - clicked);
        // Strict comparison keeps the first of two equally near positions. With peaks at 5.10 and
        // 5.40 and a click at 5.30, the distances are 0.20 and 0.10, so 5.40 is taken. at() throws
        // when a position lies beyond x.
        if (distance < best_distance) {
            best_distance = distance;
            best = _x[position];
        }
    }
    return best;
}

bool FID_Peak_ID::near_label(const figure::MouseEvent& event, double t) const {
    // Only the horizontal pixel distance counts, because the marker is a vertical line.
    return std::abs(event.pixel.x() - _fig.axes(0).to_pixel(t, 0.0).x()) <= repeat_click_pixels;
}

void FID_Peak_ID::on_click(const figure::MouseEvent& event) {
    if (!event.in_axes()) return;
    double t = label_time(event.x);
    // The snapped time is already labelled, but the click was not on its marker.
    if (_positions.contains(t) && !near_label(event, t)) {
        // A shoulder, or a partner less than about a peak width from a labelled peak, has no
        // maximum of its own to snap to: the nearest one is its labelled neighbour. A click away
        // from that label's marker labels the clicked time instead.
        t = round_decimals(event.x, 5);
    }
    // Still taken: either the click was on an existing marker, or the raw rounded time equals a
    // labelled one.
    if (_positions.contains(t)) {
        // Said aloud: a click on the baseline lands on the nearest detected peak, which may be labelled.
        const auto labelled = std::find_if(_peak_dict.begin(), _peak_dict.end(),
                                           [t](const auto& entry) { return entry.second == t; });
        _out << fmt::format("The peak nearest to the click ({:.2f} min) is already labelled '{}'; "
                            "click closer to another peak.\n",
                            t, labelled != _peak_dict.end() ? labelled->first : std::string("?"));
        return;
    }
    figure::Axes& axes = _fig.axes(0);
    // The marker is drawn before the dialog opens so the user sees which time they are naming. It
    // is removed again on cancel or on a duplicate name.
    figure::Artist line = axes.axvline(t, {.color = Qt::red, .alpha = 0.7, .dash = figure::Dash::dashed});
    const std::optional<std::string> label =
        _prompts.ask_label(_fig.window(), fmt::format("Label for peak at x = {:.2f}", t));
    if (!label) {
        line.remove();
        return;
    }
    if (_peak_dict.contains(*label)) {
        _prompts.show_message(_fig.window(), QMessageBox::Warning, "Duplicate label",
                              "'" + *label + "' already exists\u2014please pick another name.");
        line.remove();
        return;
    }
    add_label(*label, t, line);
}

// _lines and _labels are pushed in the same order as _peak_order; on_key pops all three from the
// back on that basis.
void FID_Peak_ID::add_label(const std::string& label, double t, figure::Artist line) {
    _positions.insert(t);
    _peak_order.push_back(label);
    _peak_dict.insert_or_assign(label, t);
    figure::Axes& axes = _fig.axes(0);
    figure::TextOptions options;
    options.ha = figure::HAlign::left;
    options.va = figure::VAlign::top;
    options.font_size = 9.0;
    options.color = Qt::red;
    options.box = figure::TextBoxStyle{.face = Qt::white, .alpha = 0.5};
    options.clip = true;  // a label of a peak out of view stays out of view
    // The text starts 0.05 min to the right of its marker.
    _labels.push_back(axes.text(t + 0.05, label_y(axes), label, options));
    _lines.push_back(std::move(line));
    _fig.draw();
}

void FID_Peak_ID::view_changed() {
    const figure::Axes& axes = _fig.axes(0);
    const std::array<double, 4> limits = shown_limits(axes);
    for (std::size_t i = 0; i < 4; ++i) _limit_boxes[i].set_text(one_decimal(limits[i]));
    // Only the height changes; each label keeps its time on x.
    for (figure::Text& label : _labels) label.set_position(label.position().first, label_y(axes));
}

void FID_Peak_ID::on_key(const figure::KeyEvent& event) {
    const bool shift = event.modifiers.testFlag(Qt::ShiftModifier);
    const bool erase_key = event.qt_key == Qt::Key_Backspace || event.qt_key == Qt::Key_Delete;
    // Both Shift and Backspace or Delete are needed; with nothing labelled the key is ignored.
    if (!shift || !erase_key || _peak_order.empty()) return;
    _lines.back().remove();
    _labels.back().remove();
    _lines.pop_back();
    _labels.pop_back();
    const std::string label = _peak_order.back();
    _peak_order.pop_back();
    // The time is looked up before the map entry is erased, so that time becomes free for a new
    // label.
    _positions.erase(_peak_dict.at(label));
    _peak_dict.erase(label);
    _fig.draw();
}

void FID_Peak_ID::update_limits() {
    std::optional<double> values[4];
    for (std::size_t i = 0; i < 4; ++i) values[i] = io::parse_decimal(io::trim(_limit_boxes[i].text()));
    // All four fields are applied together, or none of them: a submit in any one field with, say,
    // Y1 reading "abc" leaves both axes as they were.
    if (values[0] && values[1] && values[2] && values[3]) {
        figure::Axes& axes = _fig.axes(0);
        axes.set_xlim(*values[0], *values[1]);
        axes.set_ylim(*values[2], *values[3]);
        _fig.draw();
    } else {
        _out << "Invalid axis limits entered.\n";
    }
    // A field taking the focus can leave the plot holding the mouse; let it go.
    if (QWidget* grabber = QWidget::mouseGrabber()) grabber->releaseMouse();
}

void FID_Peak_ID::finish() {
    // With no labels the window stays open and _result stays empty.
    if (_peak_dict.empty()) {
        _prompts.show_message(_fig.window(), QMessageBox::Information, "No peaks labelled",
                              "Click a peak and give it a label before pressing Finished.");
        return;
    }
    _result = _peak_dict;
    _finished = true;
    _fig.close();
}

void FID_Peak_ID::wait() {
    while (_fig.exists() && !_result) figure::process_events(wait_pass_seconds);
}

}  // namespace elutra::fid
