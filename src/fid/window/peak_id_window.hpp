#pragma once
// The FID peak identification window: the raw chromatogram of the first new sample, in which the
// user marks the wanted peaks once and names each of them. Clicks add a dashed marker and ask for a
// label; Shift+Backspace or Shift+Delete removes the last label; four fields set the axis limits,
// and the wheel, a drag and Home move the view as well (the fields follow); "Finished" hands the
// label map (label to retention time, in labelling order) to the driver. Closing the window any
// other way leaves no result.

#include <QDialog>

#include <cstddef>
#include <functional>
#include <iostream>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "fid/ordered_map.hpp"
#include "fid/window/plot_navigation.hpp"
#include "fid/window/user_messages.hpp"
#include "model/closed_sets.hpp"
#include "figure/figure.hpp"

class QLineEdit;

namespace elutra::fid {

// Labels with their retention times (minutes), in labelling order.
using PeakDictionary = OrderedMap<double>;

// The small modal dialog that asks for one label. Enter or "OK" accepts; Escape or closing rejects.
class LabelDialog : public QDialog {
public:
    explicit LabelDialog(const QString& prompt = "Enter peak label:", const QString& initial = "peak",
                         QWidget* parent = nullptr);
    // The field's text without surrounding white space.
    [[nodiscard]] std::string value() const;
    [[nodiscard]] QLineEdit* line_edit() const { return _edit; }

private:
    QLineEdit* _edit;
};

// Asks for a label with the given prompt over the parent window; nothing when the user cancels.
using AskLabel = std::function<std::optional<std::string>(QWidget* parent, const std::string& prompt)>;

// A modal LabelDialog with the initial text "peak", all of it selected.
[[nodiscard]] AskLabel label_dialog_prompt();

// How the window talks to the user; replaceable so that tests and scripts can answer directly.
struct PeakIdPrompts {
    AskLabel ask_label = label_dialog_prompt();
    ShowMessage show_message = modal_message_box();
};

class FID_Peak_ID {
public:
    // Builds and shows the window, sized to the screen, and returns at once. selection_method
    // nearest snaps clicks to the nearest of peak_positions (window positions into x) when there are
    // any; otherwise the clicked time rounded to 5 decimals is taken.
    FID_Peak_ID(std::vector<double> x, std::vector<double> y, model::SelectionMethod selection_method,
                std::optional<std::vector<std::size_t>> peak_positions = std::nullopt, PeakIdPrompts prompts = {},
                std::ostream& out = std::cout);
    FID_Peak_ID(const FID_Peak_ID&) = delete;
    FID_Peak_ID& operator=(const FID_Peak_ID&) = delete;

    void on_click(const figure::MouseEvent& event);
    void on_key(const figure::KeyEvent& event);
    // Applies the four limit fields; "Invalid axis limits entered." when one is not a number.
    void update_limits();
    // Sets the result to the labels made so far and closes the window.
    void finish();

    // Serves GUI events in 0.1-second passes while the window exists and has no result.
    void wait();

    [[nodiscard]] const std::optional<PeakDictionary>& result() const { return _result; }
    [[nodiscard]] const PeakDictionary& peak_dict() const { return _peak_dict; }
    [[nodiscard]] const std::vector<std::string>& peak_order() const { return _peak_order; }
    [[nodiscard]] bool finished() const { return _finished; }
    [[nodiscard]] bool closed_without_finish() const { return _closed_without_finish; }
    [[nodiscard]] figure::Figure& fig() { return _fig; }
    // The limit fields X0, X1, Y0, Y1 in that order, and the "Finished" button.
    [[nodiscard]] figure::TextBox& limit_box(std::size_t index) { return _limit_boxes.at(index); }
    [[nodiscard]] const figure::Button& finished_button() const { return _finish_button; }
    [[nodiscard]] PlotNavigation& navigation() { return *_navigation; }

private:
    [[nodiscard]] double label_time(double clicked) const;
    [[nodiscard]] bool near_label(const figure::MouseEvent& event, double t) const;
    void add_label(const std::string& label, double t, figure::Artist line);
    // The limit fields and the labels' height follow a view changed by zoom, pan or Home.
    void view_changed();

    std::vector<double> _x;
    std::vector<double> _y;
    model::SelectionMethod _selection_method;
    std::vector<std::size_t> _peak_positions;
    PeakIdPrompts _prompts;
    std::ostream& _out;
    PeakDictionary _peak_dict;
    std::vector<std::string> _peak_order;
    std::set<double> _positions;
    std::vector<figure::Artist> _lines;
    std::vector<figure::Text> _labels;
    std::optional<PeakDictionary> _result;
    bool _finished = false;
    bool _closed_without_finish = false;
    std::vector<figure::TextBox> _limit_boxes;
    figure::Button _finish_button;
    std::optional<PlotNavigation> _navigation;  // made once the plot has its full view
    figure::Figure _fig;  // last: destroyed first, so no callback outlives the state it uses
};

}  // namespace elutra::fid
