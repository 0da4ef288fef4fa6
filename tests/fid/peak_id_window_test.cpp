/*
 * Drives the FID_Peak_ID labelling window through Qt events and checks what it records. A fixture
 * opens the window on a test trace with detected peak indices, and ScriptedUser stands in for the
 * label prompt and the warning box, taking queued answers and recording what was asked and warned,
 * so no modal dialog stops the tests. Clicks and keys go to the figure canvas through QTest, and
 * results are read back from peak_dict, peak_order, the axis limits, the limit fields and the text
 * written to the output stream. The last test runs the real label dialog, reaching it through a
 * zero-delay timer because the dialog blocks its caller.
 */
#include "fid/window/peak_id_window.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <deque>
#include <sstream>

#include "fid/rounding.hpp"
#include "io/number_text.hpp"
#include "plot_gestures.hpp"
#include "workflow_support.hpp"

namespace elutra::fid {
namespace {

// Answers the label prompts from a script and records what the window asked and warned.
struct ScriptedUser {
    // Answers are used front to back, one for each prompt; a nullopt entry acts as a cancelled
    // prompt.
    std::deque<std::optional<std::string>> answers;
    std::vector<std::string> prompts;
    std::vector<std::string> warnings;

    PeakIdPrompts prompts_for_window() {
        // The first lambda answers label prompts and the second receives warnings, in the order
        // PeakIdPrompts takes them; both capture this, so they write to this ScriptedUser.
        return {[this](QWidget*, const std::string& prompt) -> std::optional<std::string> {
                    prompts.push_back(prompt);
                    // Once the script runs out, every further prompt is answered as cancelled, so
                    // extra clicks add no label.
                    if (answers.empty()) return std::nullopt;
                    auto answer = answers.front();
                    answers.pop_front();
                    return answer;
                },
                [this](QWidget*, QMessageBox::Icon, const std::string& title, const std::string& text) {
                    // Stored as "title: text", which is the form the tests compare whole.
                    warnings.push_back(title + ": " + text);
                }};
    }
};

struct WindowFixture {
    // Indices 400, 600 and 800 are the trace samples the tests treat as the peaks at 2, 3 and 4
    // min, as the prompt texts and the times compared below show.
    explicit WindowFixture(std::string method, std::optional<std::vector<std::size_t>> peaks = std::vector<std::size_t>{400, 600, 800})
        : trace(testing::three_peak_trace(3)),
          window(trace.time, trace.signal, model::from_text<model::SelectionMethod>(method), std::move(peaks),
                 user.prompts_for_window(), out) {
        // Clicks are mapped through the axes to pixels, so the window must be shown and its
        // pending events processed before any test sends input.
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.fig().window(), 5000));
        figure::process_events(0);
    }
    void click(double t) {
        // The signal coordinate is held at 10 pA; the tests choose only the time of a click.
        const QPoint pixel = window.fig().axes(0).to_pixel(t, 10.0).toPoint();
        QTest::mouseClick(window.fig().canvas(), Qt::LeftButton, Qt::NoModifier, pixel);
    }
    // Shift is the default because the removal keys act only with Shift: Delete without it does
    // nothing.
    void key(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ShiftModifier) {
        QTest::keyClick(window.fig().canvas(), key, modifiers);
    }
    std::vector<double> times() const {
        std::vector<double> values;
        // The assertions index these times in labelling order, not in time order.
        for (const auto& [label, t] : window.peak_dict()) values.push_back(t);
        return values;
    }
    // Members are built in this order, and the window comes last because its constructor takes the
    // trace, the user's prompts and the output stream; moving it earlier would hand it members not
    // yet constructed.
    testing::WindowWatchdog watchdog;
    testing::Trace trace;
    ScriptedUser user;
    std::ostringstream out;
    FID_Peak_ID window;
};

TEST(FidPeakIdWindow, NearestSnapsToDetectedPeaksAndSaysWhyASecondClickOnOneDoesNothing) {
    WindowFixture f("nearest");
    f.user.answers = {"C20", "C22", "Shoulder"};
    f.click(2.03);
    f.click(2.0);  // on the label's marker: no dialog, but a word why
    EXPECT_EQ(f.out.str(),
              "The peak nearest to the click (2.00 min) is already labelled 'C20'; click closer to another peak.\n");
    // Snaps to the unlabelled apex at index 600 and prompts at x = 3.00.
    f.click(2.96);
    // Nearest to the labelled 3.00 but well away from its marker: a peak without a maximum of its
    // own, labelled at the clicked time.
    f.click(3.2);
    // Only three prompts: the click on the labelled marker asked nothing.
    EXPECT_EQ(f.user.prompts, (std::vector<std::string>{"Label for peak at x = 2.00", "Label for peak at x = 3.00",
                                                        "Label for peak at x = 3.20"}));
    EXPECT_EQ(f.window.peak_order(), (std::vector<std::string>{"C20", "C22", "Shoulder"}));
    ASSERT_EQ(f.times().size(), 3u);
    EXPECT_EQ(f.times()[0], f.trace.time[400]);
    EXPECT_EQ(f.times()[1], f.trace.time[600]);
    // A time taken from a click is only as exact as the pixel it maps from, hence the 0.02 min
    // tolerance.
    EXPECT_NEAR(f.times()[2], 3.2, 0.02);
    EXPECT_EQ(f.window.fig().axes(0).xlabel(), "Retention Time (min)");
    EXPECT_EQ(f.window.fig().axes(0).ylabel(), "Value (pA)");
}

TEST(FidPeakIdWindow, ClickModeAndNearestWithoutPeaksTakeTheClickedTimeRounded) {
    for (const char* method : {"click", "nearest"}) {
        std::optional<std::vector<std::size_t>> peaks;
        if (method == std::string("click")) peaks = std::vector<std::size_t>{400};  // ignored when clicking
        WindowFixture f(method, peaks);
        f.user.answers = {"A"};
        f.click(2.5);
        ASSERT_EQ(f.times().size(), 1u) << method;
        const double t = f.times()[0];
        EXPECT_NEAR(t, 2.5, 0.02) << method;
        // A clicked time is kept rounded to five decimals, so rounding it again leaves it
        // unchanged.
        EXPECT_EQ(t, round_decimals(t, 5)) << method;
    }
}

TEST(FidPeakIdWindow, DuplicateLabelIsRefusedAndCancelAddsNothing) {
    WindowFixture f("nearest");
    // The four answers are taken in order by the four prompts; the nullopt one cancels and adds
    // nothing.
    f.user.answers = {"C20", "C20", std::nullopt, "C24"};
    f.click(2.0);
    f.click(3.0);  // duplicate
    f.click(3.0);  // offered again, cancelled
    f.click(4.0);
    EXPECT_EQ(f.user.warnings,
              std::vector<std::string>{"Duplicate label: 'C20' already exists\u2014please pick another name."});
    EXPECT_EQ(f.window.peak_order(), (std::vector<std::string>{"C20", "C24"}));
    EXPECT_EQ(f.user.prompts.size(), 4u);
}

TEST(FidPeakIdWindow, ShiftBackspaceOrDeleteRemovesTheLastLabel) {
    WindowFixture f("nearest");
    f.user.answers = {"C20", "C22", "C22 again"};
    // With no label yet, an undo leaves the window as it was.
    f.key(Qt::Key_Backspace);  // nothing to undo
    f.click(2.0);
    f.click(3.0);
    f.key(Qt::Key_Delete, Qt::NoModifier);  // without shift: nothing
    EXPECT_EQ(f.window.peak_order().size(), 2u);
    f.key(Qt::Key_Backspace);
    EXPECT_EQ(f.window.peak_order(), std::vector<std::string>{"C20"});
    f.click(3.0);  // the removed peak can be labelled again
    EXPECT_EQ(f.window.peak_order(), (std::vector<std::string>{"C20", "C22 again"}));
    // Two removals with Shift take both remaining labels off, leaving the map empty.
    f.key(Qt::Key_Delete);
    f.key(Qt::Key_Delete);
    EXPECT_TRUE(f.window.peak_dict().empty());
}

TEST(FidPeakIdWindow, LimitFieldsSetTheViewOrReportInvalidInput) {
    WindowFixture f("nearest");
    // The full view spans 0 to 6 min plus a 5 % margin of the 6 min width, 0.3 min, on each side.
    EXPECT_EQ(f.window.limit_box(0).text(), "-0.3");  // 0..6 min with 5% margins, one decimal
    EXPECT_EQ(f.window.limit_box(1).text(), "6.3");
    const char* values[] = {"1.5", "4.5", "-1", "80"};
    // Fields 0 to 3 hold the time minimum, time maximum, signal minimum and signal maximum; Return
    // in one field applies all four.
    for (std::size_t i = 0; i < 4; ++i) f.window.limit_box(i).set_text(values[i]);
    QTest::keyClick(f.window.limit_box(3).widget(), Qt::Key_Return);
    EXPECT_EQ(f.window.fig().axes(0).xlim(), std::pair(1.5, 4.5));
    EXPECT_EQ(f.window.fig().axes(0).ylim(), std::pair(-1.0, 80.0));

    f.window.limit_box(1).set_text("wide");
    QTest::keyClick(f.window.limit_box(1).widget(), Qt::Key_Return);
    // Text that does not parse is reported and leaves the axes as they were.
    EXPECT_EQ(f.out.str(), "Invalid axis limits entered.\n");
    EXPECT_EQ(f.window.fig().axes(0).xlim(), std::pair(1.5, 4.5));
}

// The wheel zooms the time axis around the cursor and y follows what is in view; a drag pans
// without labelling; Home and the button bring the whole chromatogram back; the limit fields
// follow, and clicks in a zoomed view still label the peak under the cursor.
TEST(FidPeakIdWindow, WheelZoomsAroundTheCursorDragPansAndHomeOrTheButtonGoBack) {
    WindowFixture f("nearest");
    figure::Axes& axes = f.window.fig().axes(0);
    QWidget* canvas = f.window.fig().canvas();
    const auto full_x = axes.xlim();
    const auto full_y = axes.ylim();
    const auto width = [&] { return axes.xlim().second - axes.xlim().first; };

    const QPointF at = axes.to_pixel(4.5, 10.0);
    elutra::testing::turn_wheel(canvas, at, 1);
    // One wheel step keeps 80 % of the width; twelve steps on the 6.6 min full width leave 6.6 ×
    // 0.8¹² ≈ 0.45 min, hence the bound below 0.5.
    EXPECT_NEAR(width(), 0.8 * (full_x.second - full_x.first), 1e-9);
    EXPECT_NEAR(axes.to_pixel(4.5, 10.0).x(), at.x(), 0.5) << "the time under the cursor stays there";
    elutra::testing::turn_wheel(canvas, axes.to_pixel(1.0, 10.0), 12);  // baseline only, around 2.1 pA
    EXPECT_LT(width(), 0.5);
    // The time 1.0 keeps its place at (1.0 + 0.3) / 6.6 ≈ 0.2 of the width, so the view starts
    // near 1.0 − 0.2 × 0.45 ≈ 0.91 min.
    EXPECT_GT(axes.xlim().first, 0.5);
    EXPECT_LT(axes.ylim().second, 5.0) << "y follows the data in view, not the tallest peak";
    EXPECT_EQ(f.window.limit_box(0).text(), io::format_double(round_decimals(axes.xlim().first, 1)));
    EXPECT_EQ(f.window.limit_box(3).text(), io::format_double(round_decimals(axes.ylim().second, 1)));

    const auto before = axes.xlim();
    const double middle = (axes.ylim().first + axes.ylim().second) / 2;
    const QPointF from = axes.to_pixel(1.0, middle);
    // The drag covers 100 pixels to the right; this is how many minutes those pixels span at the
    // current zoom, and the view's start must move left by that much.
    const double minutes = axes.to_data(from + QPointF(100.0, 0.0)).first - 1.0;
    elutra::testing::drag(canvas, from, from + QPointF(100.0, 3.0));
    EXPECT_NEAR(axes.xlim().first, before.first - minutes, minutes / 100) << "the data moves with the cursor";
    EXPECT_NEAR(width(), before.second - before.first, 1e-9);
    EXPECT_TRUE(f.user.prompts.empty()) << "a drag is not a click";

    f.key(Qt::Key_Home, Qt::NoModifier);
    EXPECT_EQ(axes.xlim(), full_x);
    EXPECT_EQ(axes.ylim(), full_y);
    EXPECT_EQ(f.window.limit_box(1).text(), "6.3");

    elutra::testing::turn_wheel(canvas, axes.to_pixel(3.0, 10.0), 8);
    f.user.answers = {"C22"};
    // In the zoomed view a click near 3.0 still snaps to the detected apex at index 600.
    f.click(3.01);
    EXPECT_EQ(f.times(), std::vector<double>{f.trace.time[600]});
    const QPushButton* button = f.window.navigation().full_view_button().widget();
    EXPECT_EQ(button->text(), "Full view (Home)");
    // const_cast is needed because the button pointer was taken as const, while QTest::mouseClick
    // wants a mutable widget.
    QTest::mouseClick(const_cast<QPushButton*>(button), Qt::LeftButton);
    EXPECT_EQ(axes.xlim(), full_x);
}

// The window fits the screen it opens on, and its key help names the keys it has, on one line
// clear of the plot and the buttons.
TEST(FidPeakIdWindow, WindowFitsTheScreenAndShowsItsKeys) {
    WindowFixture f("nearest");
    const QWidget* window = f.window.fig().window();
    // The window's whole geometry lies inside the screen's available area, and unequal minimum and
    // maximum sizes mean it can be resized.
    EXPECT_TRUE(window->screen()->availableGeometry().contains(window->geometry()));
    EXPECT_NE(window->minimumSize(), window->maximumSize()) << "resizable";
    const figure::Text& help = f.window.navigation().key_help();
    for (const char* key : {"Click", "Shift+Backspace", "Delete", "Wheel", "Drag", "Home"}) {
        EXPECT_THAT(help.text(), ::testing::HasSubstr(key));
    }
    const QWidget* full_view = f.window.navigation().full_view_button().widget();
    testing::expect_help_line_clear(f.window.fig(), help, {full_view, f.window.finished_button().widget()});
    // Below the plot the tick labels and the axis title need some 40 pixels before the row of
    // fields and buttons begins.
    const figure::Axes& axes = f.window.fig().axes(0);
    // Pixel y grows downward, so the gap from the plot's lower edge to the top of the buttons is
    // the button top minus this value.
    const double plot_bottom = axes.to_pixel(axes.xlim().first, axes.ylim().first).y();
    EXPECT_GE(full_view->geometry().top() - plot_bottom, 40.0);
}

TEST(FidPeakIdWindow, FinishedGivesTheLabelMapAndClosingGivesNone) {
    {
        WindowFixture f("nearest");
        f.user.answers = {"C24", "C20"};
        f.click(4.0);
        f.click(2.0);
        QTest::mouseClick(f.window.finished_button().widget(), Qt::LeftButton);
        f.window.wait();
        ASSERT_TRUE(f.window.result());
        // The result keeps the labelling order, C24 before C20, not an alphabetical one.
        EXPECT_EQ(f.window.result()->keys(), (std::vector<std::string>{"C24", "C20"}));
        EXPECT_TRUE(f.window.finished());
        EXPECT_FALSE(f.window.closed_without_finish());
        // Finishing closes the figure as well as giving the result.
        EXPECT_FALSE(f.window.fig().exists());
    }
    {
        // Finished with nothing labelled would end the run on an error: the window asks for a label instead.
        WindowFixture f("nearest");
        QTest::mouseClick(f.window.finished_button().widget(), Qt::LeftButton);
        EXPECT_FALSE(f.window.result());
        EXPECT_TRUE(f.window.fig().exists());
        EXPECT_EQ(f.user.warnings, std::vector<std::string>{
                                       "No peaks labelled: Click a peak and give it a label before pressing Finished."});
    }
    {
        WindowFixture f("nearest");
        f.user.answers = {"C20"};
        f.click(2.0);
        // The close is queued on a zero-delay timer so that it runs inside the event loop that
        // wait() keeps going, which is what lets wait() return.
        QTimer::singleShot(0, [&] { f.window.fig().window()->close(); });
        f.window.wait();
        EXPECT_FALSE(f.window.result());
        EXPECT_TRUE(f.window.closed_without_finish());
        // The watchdog must not have fired: the close, not the watchdog, ended the wait.
        EXPECT_FALSE(f.watchdog.fired);
    }
}

TEST(FidLabelDialog, EnterAcceptsTheTrimmedTextAndEscapeRejects) {
    testing::WindowWatchdog watchdog;
    const AskLabel ask = label_dialog_prompt();
    // The label dialog blocks inside ask(), so the keystrokes are queued on a timer that runs once
    // its event loop has started, and the dialog is found as the active modal widget.
    QTimer::singleShot(0, [] {
        auto* dialog = dynamic_cast<LabelDialog*>(QApplication::activeModalWidget());
        ASSERT_NE(dialog, nullptr);
        EXPECT_EQ(dialog->windowTitle(), "Peak Label");
        // The default text "peak" is selected, so the typed text replaces it instead of being
        // appended to it.
        EXPECT_EQ(dialog->line_edit()->selectedText(), "peak");
        QTest::keyClicks(dialog->line_edit(), "  C22 ");
        QTest::keyClick(dialog->line_edit(), Qt::Key_Return);
    });
    // The spaces typed around C22 are trimmed from the answer.
    EXPECT_EQ(ask(nullptr, "Label for peak at x = 3.00"), "C22");
    QTimer::singleShot(0, [] { QTest::keyClick(QApplication::activeModalWidget(), Qt::Key_Escape); });
    // Escape rejects the dialog, which ask() returns as nullopt.
    EXPECT_EQ(ask(nullptr, "Label for peak at x = 3.00"), std::nullopt);
    EXPECT_FALSE(watchdog.fired);
}

}  // namespace
}  // namespace elutra::fid
