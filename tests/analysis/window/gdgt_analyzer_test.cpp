#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include <QApplication>
#include <QImage>
#include <QMouseEvent>
#include <QPushButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QWheelEvent>
#include <QLineEdit>
#include <QTest>

#include "analysis/window/click_tolerance.hpp"
#include "analysis/window/gdgt_analyzer.hpp"
#include "analysis/window/trace_annotations.hpp"
#include "analysis/window/window_layout.hpp"
#include "io/data_paths.hpp"
#include "io/error.hpp"
#include "plot_gestures.hpp"
#include "window_fixture.hpp"

#include <fmt/format.h>

namespace elutra::analysis {
namespace {

using testing::click;
using testing::click_event;
using testing::make_analyzer;
using testing::make_sample;
using testing::make_three_trace_analyzer;
using testing::press;
using testing::run_scripted;
using ::testing::internal::CaptureStdout;
using ::testing::internal::GetCapturedStdout;

// Position of the detected peak of `subplot` at `time` (on the 0.01 min grid starting at 10).
std::size_t peak_at(double time) { return static_cast<std::size_t>(std::lround((time - 10.0) / 0.01)); }

const IntegratedPeak* entry(const GDGTAnalyzer& analyzer, std::size_t subplot, double time) {
    return analyzer.integrated_peaks().find({subplot, peak_at(time)});
}

std::vector<ActionKind> action_kinds(const GDGTAnalyzer& analyzer) {
    std::vector<ActionKind> kinds;
    for (const Action& action : analyzer.action_stack()) {
        kinds.push_back(action.kind);
    }
    return kinds;
}

QColor pixel_colour(GDGTAnalyzer& analyzer, std::size_t subplot, double time, double y) {
    const QImage image = analyzer.fig()->to_image();
    return image.pixelColor(testing::pixel_at(analyzer, subplot, time, y));
}

bool is_grey(const QColor& c) {
    return c.red() < 235 && c.red() > 100 && std::abs(c.red() - c.green()) < 8 && std::abs(c.red() - c.blue()) < 8;
}

class AnalyzerWindow : public ::testing::Test {
protected:
    void SetUp() override { io::set_data_folder(ELUTRA_TEST_SHARE_DIR); }
    void TearDown() override { io::set_data_folder({}); }
};

TEST_F(AnalyzerWindow, ClickNearAPeakSelectsAndShadesItAndAFarClickPlacesAMarker) {
    // Sounds are on: without an audio device they must give up at once.
    GDGTAnalyzer analyzer = make_three_trace_analyzer(true, {.cheers = true});
    const AnalyzerResult result = run_scripted(analyzer, [](GDGTAnalyzer& a) {
        const double shaded_y = 200.0;  // well under the 1000-high peak at 15 min
        EXPECT_FALSE(is_grey(pixel_colour(a, 0, 14.95, shaded_y)));
        click(a, 0, 15.05);
        const IntegratedPeak* peak = entry(a, 0, 15.0);
        ASSERT_NE(peak, nullptr);
        EXPECT_DOUBLE_EQ(peak->rt, 15.0);
        const double true_area = testing::GaussianPeak{1000, 15.0, 0.08}.area();
        EXPECT_NEAR(peak->area, true_area, 0.02 * true_area);
        EXPECT_EQ(peak->model_type, "Single-Gaussian");
        EXPECT_TRUE(is_grey(pixel_colour(a, 0, 14.95, shaded_y)));

        click(a, 0, 12.0);  // nothing within 0.1 min
        const IntegratedPeak* marker = a.integrated_peaks().find({0, std::string("nopeak-1")});
        ASSERT_NE(marker, nullptr);
        EXPECT_FALSE(marker->model_type.has_value());
        EXPECT_EQ(marker->area, 0.0);
        EXPECT_NEAR(marker->rt, 12.0, 0.03);
        EXPECT_EQ(action_kinds(a), (std::vector{ActionKind::select_peak, ActionKind::add_nopeak}));
        press(a, Qt::Key_Return);
    });
    ASSERT_NE(result.peak_results.find("a1"), nullptr);
    const PeakRecord& a1 = *result.peak_results.find("a1");  // the marker is earlier: a1 is absent
    EXPECT_EQ(a1.model_type, std::vector<std::string>{"Absent"});
    const PeakRecord& a2 = *result.peak_results.find("a2");
    EXPECT_EQ(a2.model_type, std::vector<std::string>{"Single-Gaussian"});
    EXPECT_EQ(a2.retention_time, std::vector<double>{15.0});
    EXPECT_EQ(result.peak_results.find("b"), nullptr);
    EXPECT_FALSE(result.fig.exists());
    EXPECT_FALSE(result.t_pressed);
    // An empty incoming reference map becomes the collected results.
    EXPECT_EQ(result.reference_peaks.size(), result.peak_results.size());
    EXPECT_EQ(*result.reference_peaks.find("a2"), a2);
}

// A click selects the nearest detected peak within 0.1 min or 8 pixels at the current zoom,
// whichever is wider: at full view the pixels decide, zoomed in the minutes do.
TEST_F(AnalyzerWindow, ClickToleranceIsTheWiderOfOneTenthOfAMinuteAndEightPixels) {
    struct Case {
        double start;
        double end;
        double pixels;   // offset from the peak at 20 min, in pixels ...
        double minutes;  // ... plus this many minutes
        bool selects;
    };
    const Case cases[] = {
        {10.0, 30.0, 6.0, 0.0, true},    {10.0, 30.0, -7.5, 0.0, true}, {10.0, 30.0, 9.0, 0.0, false},
        {10.0, 30.0, -12.0, 0.0, false}, {19.0, 21.0, 0.0, 0.09, true}, {19.0, 21.0, 0.0, -0.09, true},
        {19.0, 21.0, 0.0, 0.1, false},   {19.0, 21.0, 6.0, 0.0, true},
    };
    for (const Case& c : cases) {
        GDGTAnalyzer analyzer = make_three_trace_analyzer(true);
        analyzer.plot_data();
        analyzer.apply_window_bounds(c.start, c.end);
        const figure::Axes& axes = analyzer.fig()->axes(0);
        const QPointF apex = axes.to_pixel(20.0, 100.0);
        const double time = axes.to_data(apex + QPointF(c.pixels, 0.0)).first + c.minutes;
        // The cases only test the rule when full view is wider than 0.1 min per 8 pixels and the
        // zoomed view narrower.
        const double eight_pixels = std::abs(axes.to_data(apex + QPointF(8.0, 0.0)).first - 20.0);
        ASSERT_EQ(eight_pixels > 0.1, c.end - c.start > 10.0) << eight_pixels;

        analyzer.on_click(click_event(0, time));
        const std::string where = fmt::format("{} in {}-{}", time, c.start, c.end);
        EXPECT_EQ(entry(analyzer, 0, 20.0) != nullptr, c.selects) << where;
        EXPECT_EQ(analyzer.nopeak_id(), c.selects ? 0U : 1U) << where;
        // A miss says so in the window, and the next hit clears it.
        const figure::Text* status = analyzer.status_text();
        EXPECT_EQ(status != nullptr && status->text().starts_with("No peak within"), !c.selects) << where;
        analyzer.on_click(click_event(0, 20.0));
        EXPECT_TRUE(status == nullptr || status->text().empty()) << where;
    }
}

// The pixels widen the tolerance only towards peaks not yet selected: a click beside a selected peak
// (a close partner without a detected peak of its own) marks the compound absent instead of giving
// it the selected peak a second time (on this lone peak's flank nothing stands beside it); within
// 0.1 min the selected peak is taken again.
TEST_F(AnalyzerWindow, AWideClickBesideASelectedPeakIsAMissAndACloseOneReselectsIt) {
    struct Case {
        double pixels;   // offset of the second click from the peak at 20 min, at full view
        double minutes;  // ... plus this many minutes
        bool marks_absent;
    };
    const Case cases[] = {{6.0, 0.0, true}, {-6.0, 0.0, true}, {0.0, 0.05, false}};
    for (const Case& c : cases) {
        GDGTAnalyzer analyzer = make_three_trace_analyzer(true);
        analyzer.plot_data();
        analyzer.apply_window_bounds(10.0, 30.0);
        const figure::Axes& axes = analyzer.fig()->axes(0);
        const double time = axes.to_data(axes.to_pixel(20.0, 100.0) + QPointF(c.pixels, 0.0)).first + c.minutes;
        ASSERT_EQ(std::abs(time - 20.0) > min_click_tolerance, c.marks_absent) << time;

        analyzer.on_click(click_event(0, 20.0));
        ASSERT_NE(entry(analyzer, 0, 20.0), nullptr);
        analyzer.on_click(click_event(0, time));
        EXPECT_EQ(analyzer.nopeak_id(), c.marks_absent ? 1U : 0U) << time;
        const auto kinds = action_kinds(analyzer);
        EXPECT_EQ(std::count(kinds.begin(), kinds.end(), ActionKind::add_nopeak), c.marks_absent ? 1 : 0) << time;
        EXPECT_NE(entry(analyzer, 0, 20.0), nullptr) << time;
    }
}

// A shoulder too small for its bend to be found (4 % of its host's height, 1.7 widths at half height
// after it) is taken where it is clicked once its host is selected, and fitted beside the host; a
// click off by some pixels on the host's own top stays a miss.
TEST_F(AnalyzerWindow, AClickOnAnUndetectedShoulderBesideASelectedPeakFitsItThere) {
    const testing::GaussianPeak host{1000, 20.0, 0.08};
    const testing::GaussianPeak shoulder{40, 20.32, 0.08};
    struct Case {
        double time;
        bool fits;
    };
    for (const Case c : {Case{20.32, true}, Case{20.15, false}, Case{19.85, false}}) {
        GDGTAnalyzer analyzer = make_analyzer(make_sample("S1", {{"A", {host, shoulder}}}), {"A"},
                                              {{"A", std::vector<std::string>{"h", "s"}}}, true);
        analyzer.plot_data();
        ASSERT_TRUE(analyzer.core().trace(0).shoulders.empty());
        analyzer.on_click(click_event(0, host.cen));
        analyzer.on_click(click_event(0, c.time));
        EXPECT_EQ(analyzer.nopeak_id(), c.fits ? 0U : 1U) << c.time;
        const IntegratedPeak* beside = entry(analyzer, 0, c.time);
        ASSERT_EQ(beside != nullptr, c.fits) << c.time;
        if (c.fits) {
            EXPECT_EQ(beside->model_type, "Multi-Gaussian");
            EXPECT_NEAR(beside->area, shoulder.area(), 0.05 * shoulder.area());
            EXPECT_NEAR(beside->rt, shoulder.cen, 0.005);  // the fitted apex
            EXPECT_NEAR(entry(analyzer, 0, host.cen)->area, host.area(), 0.01 * host.area());
        }
    }
}

TEST(AnnotationText, AxisTitlesNameTheCompoundsAndNumbersAreReadable) {
    struct Case {
        double value;
        const char* text;
    };
    const Case cases[] = {{541443.0, "541400"}, {0.0123456, "0.01235"}, {9.99961, "10.00"}, {-2718.28, "-2718"},
                          {12.0, "12.00"},      {0.0, "0"},             {1.2345678e12, "1.235e+12"}};
    for (const Case& c : cases) {
        EXPECT_EQ(significant_digits(c.value, 4), c.text) << c.value;
    }
    const TraceCompoundMap compounds{{"1292", std::vector<std::string>{"GDGT-4", "GDGT-4'"}},
                                     {"1050", std::string("GDGT-IIIa")},
                                     {"744", std::vector<std::string>{}}};
    EXPECT_EQ(trace_axis_label("1292", compounds), "1292 \u00b7 GDGT-4, GDGT-4'");
    EXPECT_EQ(trace_axis_label("1050", compounds), "1050 \u00b7 GDGT-IIIa");
    EXPECT_EQ(trace_axis_label("744", compounds), "744");
    EXPECT_EQ(trace_axis_label("1018", compounds), "1018");
    EXPECT_EQ(time_axis_label("RT (min)"), "Retention Time (minutes)");
    EXPECT_EQ(time_axis_label("Time [Minutes]"), "Retention Time (minutes)");
    EXPECT_EQ(time_axis_label("RT (s)"), "Retention Time (seconds)");
    EXPECT_EQ(time_axis_label("Seconds"), "Retention Time (seconds)");
    EXPECT_EQ(time_axis_label("Time"), "Retention Time");
    EXPECT_EQ(peak_annotation_text(541443.0, 24.374), "Area: 541400\nRT: 24.37");
    EXPECT_EQ(no_peak_annotation_text(24.706), "No peak\n24.71");
}

TEST(AnnotationPlacement, LabelsMoveByWholeHeightsOffEachOtherAndOffApexes) {
    const QRectF area(0, 0, 400, 300);
    const QRectF box(100, 100, 60, 20);
    struct Case {
        const char* what;
        std::vector<QRectF> wanted;
        std::vector<QPointF> apexes;
        std::vector<QPointF> expected;
    };
    const std::vector<Case> cases{
        {"free labels stay", {box, box.translated(70, 0)}, {QPointF(90, 110)}, {box.topLeft(), {170, 100}}},
        {"the later of two equal labels moves up", {box, box}, {}, {box.topLeft(), {100, 80}}},
        {"a label over an apex moves", {box}, {QPointF(120, 105)}, {{100, 80}}},
        {"a third label goes below", {box, box, box}, {}, {box.topLeft(), {100, 80}, {100, 120}}},
        {"within 3 px of an apex counts as covering it", {box}, {QPointF(98, 110)}, {{100, 80}}},
        {"no free place in the area: the wanted place", {QRectF(0, 0, 400, 300), QRectF(0, 0, 400, 300)}, {},
         {{0, 0}, {0, 0}}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(place_labels(c.wanted, c.apexes, area), c.expected) << c.what;
    }
}

// Two close peaks on one trace: their annotations would overlap at the same height.
TEST_F(AnalyzerWindow, CloseAnnotationsNeitherOverlapNorCoverAnApex) {
    GDGTAnalyzer analyzer = make_analyzer(make_sample("S1", {{"A", {{1000, 20.0, 0.08}, {900, 20.5, 0.08}}}}),
                                          {"A"}, {{"A", std::vector<std::string>{"a1", "a2"}}}, true);
    analyzer.plot_data();
    const auto check_apart = [&](const char* when) {
        const figure::Axes& axes = analyzer.fig()->axes(0);
        const QRectF first = analyzer.annotation({0, peak_at(20.0)})->pixel_rect();
        const QRectF second = analyzer.annotation({0, peak_at(20.5)})->pixel_rect();
        EXPECT_FALSE(first.intersects(second)) << when;
        for (const double apex : {20.0, 20.5}) {
            const QPointF pixel = axes.to_pixel(apex, analyzer.core().trace(0).y_filtered[peak_at(apex)]);
            EXPECT_FALSE(first.contains(pixel) || second.contains(pixel)) << when << " " << apex;
        }
    };
    analyzer.on_click(click_event(0, 20.0));
    analyzer.on_click(click_event(0, 20.5));
    ASSERT_NE(analyzer.annotation({0, peak_at(20.5)}), nullptr);
    check_apart("full view");
    // The earlier annotation keeps its place; the later one moved and points back to its peak.
    const auto [low, high] = analyzer.fig()->axes(0).ylim();
    EXPECT_DOUBLE_EQ(analyzer.annotation({0, peak_at(20.0)})->position().second, low + 0.55 * (high - low));
    EXPECT_EQ(analyzer.leader({0, peak_at(20.0)}), nullptr);
    ASSERT_NE(analyzer.leader({0, peak_at(20.5)}), nullptr);
    EXPECT_EQ(analyzer.leader({0, peak_at(20.5)})->size(), 2U);

    analyzer.apply_window_bounds(19.0, 22.0);
    check_apart("zoomed in");
    analyzer.undo_last_action();  // the earlier peak alone returns to its place, without a leader
    EXPECT_EQ(analyzer.leader({0, peak_at(20.0)}), nullptr);
    EXPECT_EQ(analyzer.leader({0, peak_at(20.5)}), nullptr);
}

// The view moves with the wheel, drags, Home and the button; the display window stays what the
// group keeps, and clicks in a zoomed view still select peaks.
TEST_F(AnalyzerWindow, WheelZoomsAroundTheCursorDragPansAndHomeOrTheButtonGoBack) {
    GDGTAnalyzer analyzer = make_three_trace_analyzer(true);
    const auto view = [](GDGTAnalyzer& a, int subplot = 0) { return a.fig()->axes(subplot).xlim(); };
    const auto wheel = [](GDGTAnalyzer& a, double time, int delta) {
        const QPointF at = testing::pixel_at(a, 1, time);
        QWheelEvent event(at, a.fig()->canvas()->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(a.fig()->canvas(), &event);
    };
    const AnalyzerResult result = run_scripted(analyzer, [&](GDGTAnalyzer& a) {
        wheel(a, 20.0, 120);  // one step in around 20 min, half-way across: 16 minutes stay in view
        EXPECT_NEAR(view(a).first, 12.0, 0.05);
        EXPECT_NEAR(view(a).second, 28.0, 0.05);
        EXPECT_EQ(view(a, 2), view(a));
        wheel(a, 12.5, 120 * 10);  // deep into the baseline before the first peak: y follows what is seen
        EXPECT_LT(view(a).second - view(a).first, 2.0);
        EXPECT_GT(view(a).first, 12.0);
        EXPECT_LT(a.fig()->axes(0).ylim().second, 100.0);
        press(a, Qt::Key_Home);
        EXPECT_EQ(view(a), (std::pair{10.0, 30.0}));
        EXPECT_GT(a.fig()->axes(0).ylim().second, 1000.0);

        // A drag of 100 pixels to the right shows earlier times and selects nothing.
        QWidget* canvas = a.fig()->canvas();
        const QPointF from = testing::pixel_at(a, 0, 20.0);
        const QPointF to = from + QPointF(100.0, 3.0);
        const double minutes = a.fig()->axes(0).to_data(to).first - 20.0;
        elutra::testing::drag(canvas, from, to);
        EXPECT_NEAR(view(a).first, 10.0 - minutes, 0.05);
        EXPECT_EQ(a.integrated_peaks().size(), 0U);
        EXPECT_EQ(a.nopeak_id(), 0U);

        auto* button = a.fig()->window()->findChild<QPushButton*>();
        ASSERT_NE(button, nullptr);
        EXPECT_EQ(button->text(), "Full window (Home)");
        QTest::mouseClick(button, Qt::LeftButton);
        EXPECT_EQ(view(a), (std::pair{10.0, 30.0}));

        wheel(a, 20.0, 360);
        click(a, 0, 20.03);
        EXPECT_NE(entry(a, 0, 20.0), nullptr);
        press(a, Qt::Key_Return);
    });
    EXPECT_EQ(analyzer.window_bounds(), (model::TimeWindow{10.0, 30.0}));
    EXPECT_FALSE(result.fig.window()->findChild<QPushButton*>()->isVisible());  // not in the saved figure
}

TEST_F(AnalyzerWindow, MarkersAndAnnotationsShowHundredthsOfAMinuteAndNumbersKeepIncreasing) {
    GDGTAnalyzer analyzer = make_three_trace_analyzer(true);
    analyzer.plot_data();
    analyzer.on_click(click_event(1, 12.5));
    analyzer.on_click(click_event(0, 24.4));
    analyzer.undo_last_action();
    analyzer._register_no_peak(2, 13.5, Qt::red);
    analyzer.on_click(click_event(0, 20.03));

    const figure::Text* first = analyzer.annotation({1, std::string("nopeak-1")});
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first->text(), "No peak\n12.50");
    EXPECT_EQ(first->color(), figure::color("grey"));
    EXPECT_EQ(analyzer.annotation({0, std::string("nopeak-2")}), nullptr);  // undone
    const figure::Text* red = analyzer.annotation({2, std::string("nopeak-3")});
    ASSERT_NE(red, nullptr);
    EXPECT_EQ(red->text(), "No peak\n13.50");
    EXPECT_EQ(red->color(), QColor(Qt::red));
    EXPECT_EQ(analyzer.nopeak_id(), 3U);
    // Markers sit at 12 % of the subplot's height, 0.2 min to the right.
    const auto [low, high] = analyzer.fig()->axes(2).ylim();
    EXPECT_DOUBLE_EQ(red->position().first, 13.7);
    EXPECT_DOUBLE_EQ(red->position().second, low + 0.12 * (high - low));

    const IntegratedPeak* peak = entry(analyzer, 0, 20.0);
    ASSERT_NE(peak, nullptr);
    const figure::Text* label = analyzer.annotation({0, peak_at(20.0)});
    ASSERT_NE(label, nullptr);
    EXPECT_EQ(label->text(), fmt::format("Area: {}\nRT: 20.00", significant_digits(peak->area, 4)));
    const auto [low0, high0] = analyzer.fig()->axes(0).ylim();
    EXPECT_DOUBLE_EQ(label->position().second, low0 + 0.55 * (high0 - low0));
}

TEST_F(AnalyzerWindow, UndoTakesBackActionsLastFirst) {
    GDGTAnalyzer analyzer = make_three_trace_analyzer(true);
    analyzer.plot_data();
    analyzer.on_click(click_event(0, 15.0));
    analyzer.on_click(click_event(0, 12.0));
    analyzer.on_click(click_event(1, 18.0));
    analyzer.on_click(click_event(1, 18.02));  // the same peak again: one entry, two actions
    ASSERT_EQ(analyzer.integrated_peaks().size(), 3U);
    ASSERT_EQ(analyzer.action_stack().size(), 4U);

    struct Step {
        std::size_t entries_left;
        std::string printed;
    };
    const Step steps[] = {
        {2, ""},
        {2, "No graphical objects found for key (1, 800), action: select_peak\n"},
        {1, ""},
        {0, ""},
        {0, "No actions to undo.\n"},
    };
    for (const Step& step : steps) {
        CaptureStdout();
        analyzer.undo_last_action();
        EXPECT_EQ(GetCapturedStdout(), step.printed);
        EXPECT_EQ(analyzer.integrated_peaks().size(), step.entries_left);
    }
    EXPECT_EQ(analyzer.annotation({1, peak_at(18.0)}), nullptr);
    EXPECT_EQ(analyzer.annotation({0, std::string("nopeak-1")}), nullptr);
    EXPECT_EQ(analyzer.annotation({0, peak_at(15.0)}), nullptr);
}

TEST_F(AnalyzerWindow, ArrowsWrapAroundAndMoveTheRedBorder) {
    GDGTAnalyzer analyzer = make_three_trace_analyzer(true);
    std::vector<std::size_t> visited;
    run_scripted(analyzer, [&](GDGTAnalyzer& a) {
        for (const Qt::Key key : {Qt::Key_Up, Qt::Key_Up, Qt::Key_Down, Qt::Key_Down, Qt::Key_Down}) {
            press(a, key);
            visited.push_back(a.current_ax_idx());
            for (int i = 0; i < 3; ++i) {
                EXPECT_EQ(a.fig()->axes(i).spine_color(),
                          static_cast<std::size_t>(i) == a.current_ax_idx() ? QColor(Qt::red) : QColor(Qt::black));
            }
        }
        press(a, Qt::Key_Return);
    });
    EXPECT_EQ(visited, (std::vector<std::size_t>{2, 1, 2, 0, 1}));
}

TEST_F(AnalyzerWindow, ResetKeysRemoveOneSubplotOrEverything) {
    GDGTAnalyzer analyzer = make_three_trace_analyzer(true);
    std::string printed;
    const AnalyzerResult result = run_scripted(analyzer, [&](GDGTAnalyzer& a) {
        click(a, 0, 15.0);
        click(a, 1, 18.0);
        click(a, 1, 12.0);
        press(a, Qt::Key_Down);
        press(a, Qt::Key_R);  // the second subplot only
        EXPECT_EQ(a.integrated_peaks().size(), 1U);
        EXPECT_NE(entry(a, 0, 15.0), nullptr);
        EXPECT_EQ(a.action_stack().size(), 3U);
        EXPECT_EQ(a.annotation({1, peak_at(18.0)}), nullptr);
        EXPECT_EQ(a.fig()->axes(1).ylabel(), "B \u00b7 b");
        EXPECT_EQ(a.fig()->axes(2).xlabel(), "Retention Time (minutes)");
        EXPECT_EQ(a.fig()->axes(1).xlim(), (std::pair{10.0, 30.0}));
        // Undoing actions whose drawings are gone is harmless.
        CaptureStdout();
        press(a, Qt::Key_D);
        press(a, Qt::Key_D);
        printed = GetCapturedStdout();
        EXPECT_EQ(a.integrated_peaks().size(), 1U);

        click(a, 2, 22.0);
        CaptureStdout();
        press(a, Qt::Key_T);
        printed += GetCapturedStdout();
        EXPECT_TRUE(a.integrated_peaks().empty());
        EXPECT_TRUE(a.action_stack().empty());
        EXPECT_EQ(a.annotation({0, peak_at(15.0)}), nullptr);
        click(a, 2, 22.0);  // what is chosen after the reset is the result
        press(a, Qt::Key_Return);
    });
    EXPECT_EQ(printed, "No graphical objects found for key (1, 800), action: select_peak\n"
                       "All peaks removed from S1. Reference peaks will be updated.\n");
    EXPECT_TRUE(result.t_pressed);
    ASSERT_EQ(result.peak_results.size(), 1U);
    EXPECT_EQ(result.peak_results.find("c")->retention_time, std::vector<double>{22.0});
}

TEST_F(AnalyzerWindow, WindowBoxesChangeTheVisibleRangeAndRejectText) {
    GDGTAnalyzer analyzer = make_three_trace_analyzer(true);
    std::string printed;
    run_scripted(analyzer, [&](GDGTAnalyzer& a) {
        click(a, 0, 20.0);
        EXPECT_EQ(a.text_box_min(), nullptr);
        CaptureStdout();
        press(a, Qt::Key_W);
        ASSERT_NE(a.text_box_min(), nullptr);
        EXPECT_EQ(a.text_box_min()->text(), "10.0");
        EXPECT_EQ(a.text_box_max()->text(), "30.0");
        EXPECT_TRUE(a.text_box_min()->visible());

        QLineEdit* start = a.text_box_min()->widget();
        QLineEdit* end = a.text_box_max()->widget();
        end->setText("16");
        start->setText(" 14.5 ");
        QTest::keyClick(start, Qt::Key_Return);
        EXPECT_EQ(a.window_bounds(), (model::TimeWindow{14.5, 16.0}));
        EXPECT_EQ(a.fig()->axes(0).xlim(), (std::pair{14.5, 16.0}));
        // 1000 on the baseline of 50 is the tallest visible value of the top trace.
        EXPECT_NEAR(a.fig()->axes(0).ylim().second, 1.1 * a._visible_ymax(0), 1e-9);
        EXPECT_GT(a.fig()->axes(0).ylim().second, 1000.0);
        EXPECT_FALSE(a.annotation({0, peak_at(20.0)})->visible());  // 20 min is outside

        start->setText("abc");
        QTest::keyClick(start, Qt::Key_Return);
        EXPECT_EQ(a.window_bounds(), (model::TimeWindow{14.5, 16.0}));
        start->setText("19");
        end->setText("21");
        QTest::keyClick(end, Qt::Key_Return);
        const figure::Text* label = a.annotation({0, peak_at(20.0)});
        EXPECT_TRUE(label->visible());
        const auto [low, high] = a.fig()->axes(0).ylim();
        EXPECT_DOUBLE_EQ(label->position().second, low + 0.55 * (high - low));
        printed = GetCapturedStdout();
        press(a, Qt::Key_Return);
    });
    EXPECT_EQ(printed, "A new view!\n"
                       "Invalid input for window boundaries: 'abc' is not a finite decimal number\n");
    EXPECT_EQ(analyzer.window_bounds(), (model::TimeWindow{19.0, 21.0}));
}

TEST_F(AnalyzerWindow, DisplayWindowEdgeCases) {
    // No sample inside the window: (0, 1); a reversed window is applied as given.
    GDGTAnalyzer outside = make_analyzer(make_sample("S1", testing::three_traces()), {"B"},
                                         {{"B", std::string("b")}}, true, {}, {40.0, 50.0});
    outside.plot_data();
    EXPECT_EQ(outside.fig()->axes(0).ylim(), (std::pair{0.0, 1.0}));
    outside.apply_window_bounds(20.0, 12.0);
    EXPECT_EQ(outside.fig()->axes(0).xlim(), (std::pair{20.0, 12.0}));
    EXPECT_DOUBLE_EQ(outside.fig()->axes(0).ylim().second, 1.1);

    // A flat trace stays under 1 after baseline removal: the top is still 1.1.
    GDGTAnalyzer flat = make_analyzer(make_sample("S1", {{"F", {}}}), {"F"}, {{"F", std::string("f")}},
                                      true);
    flat.plot_data();
    flat.apply_window_bounds(12.0, 28.0);
    EXPECT_DOUBLE_EQ(flat.fig()->axes(0).ylim().second, 1.1);
    // One trace: the only subplot is highlighted and carries the time label.
    EXPECT_EQ(flat.fig()->axes_count(), 1);
    flat.highlight_subplot();
    EXPECT_EQ(flat.fig()->axes(0).spine_color(), QColor(Qt::red));
    EXPECT_EQ(flat.fig()->axes(0).xlabel(), "Retention Time (minutes)");
}

// The positional constructor hands each argument to its own parameter; a swap (window and order,
// minimum and maximum amplitude) would change every fit without failing anything else here.
TEST(GDGTAnalyzerConstructor, PositionalArgumentsReachTheirParametersAndRunContext) {
    const GDGTAnalyzer analyzer(testing::make_sample("S1", testing::three_traces()), {"A"}, {10.0, 30.0},
                                testing::three_trace_compounds(), 4321, "S1", true, 7, 11, 4, 0.02, 3.5, 900.0,
                                {.min_PA = 1.5,
                                 .cheers = true,
                                 .debug = true,
                                 .time_column = "Time (min)",
                                 .schema_type = model::SchemaType::single_channel,
                                 .use_asymmetric_peak_integration = true,
                                 .enable_peak_deconvolution = false,
                                 .clip_negative_amplitudes = false});
    const model::PeakParameters& p = analyzer.core().parameters();
    EXPECT_EQ(p.gaus_iterations, 4321);
    EXPECT_EQ(p.peak_neighborhood_n, 7);
    EXPECT_EQ(p.smoothing_window, 11);
    EXPECT_EQ(p.smoothing_factor, 4);
    EXPECT_EQ(p.peak_boundary_derivative_sensitivity, 0.02);
    EXPECT_EQ(p.peak_prominence, 3.5);
    EXPECT_EQ(p.maximum_peak_amplitude, 900.0);
    EXPECT_EQ(p.minimum_peak_amplitude, 1.5);
    EXPECT_TRUE(p.cheers && p.debug && p.use_asymmetric_peak_integration);
    EXPECT_FALSE(p.enable_peak_deconvolution || p.clip_negative_amplitudes);
    EXPECT_EQ(analyzer.run_context().time_column, "Time (min)");
    EXPECT_EQ(analyzer.run_context().schema_type, model::SchemaType::single_channel);
}

TEST_F(AnalyzerWindow, SingleChannelEnterChecksTheCountsFirst) {
    GDGTAnalyzer analyzer = make_analyzer(make_sample("S1", {{"Signal", {{900, 16.0, 0.08}}}}), {"Signal"},
                                          {{"Signal", std::vector<std::string>{"A", "B"}}}, true,
                                          {.schema_type = model::SchemaType::single_channel});
    std::string printed;
    const AnalyzerResult result = run_scripted(analyzer, [&](GDGTAnalyzer& a) {
        click(a, 0, 16.0);
        CaptureStdout();
        press(a, Qt::Key_Return);
        printed = GetCapturedStdout();
        ASSERT_NE(a.status_text(), nullptr);
        EXPECT_EQ(a.status_text()->text(), "Selection count mismatch. Signal: expected 2, selected 1");
        EXPECT_EQ(a.status_text()->color(), QColor(Qt::red));
        EXPECT_TRUE(a.fig()->exists());
        EXPECT_FALSE(a.finished());

        click(a, 0, 24.0);  // a marker after the peak: B is absent
        press(a, Qt::Key_Return);
        EXPECT_EQ(a.status_text()->text(), "");
        EXPECT_EQ(a.status_text()->color(), QColor(Qt::black));
    });
    EXPECT_EQ(printed, "Selection count mismatch. Signal: expected 2, selected 1\n");
    EXPECT_EQ(result.peak_results.find("A")->model_type, std::vector<std::string>{"Single-Gaussian"});
    EXPECT_EQ(result.peak_results.find("B")->model_type, std::vector<std::string>{"Absent"});
    EXPECT_TRUE(analyzer.finished());
}

TEST_F(AnalyzerWindow, ClosingBeforeEnterCancelsTheRun) {
    GDGTAnalyzer analyzer = make_three_trace_analyzer(true);
    bool cancelled = false;
    try {
        run_scripted(analyzer, [](GDGTAnalyzer& a) {
            click(a, 0, 15.0);
            a.fig()->window()->close();  // as the title bar's close button does
        });
    } catch (const std::exception&) {
        ADD_FAILURE() << "The cancellation must not be a std::exception.";
    } catch (const Cancelled& signal) {
        cancelled = true;
        EXPECT_NE(signal.reason().find("S1"), std::string::npos);
    }
    EXPECT_TRUE(cancelled);
    EXPECT_TRUE(analyzer.cancelled());
    EXPECT_FALSE(analyzer.finished());
}

PeakResults reference_map(std::initializer_list<std::pair<std::string, std::vector<double>>> times) {
    PeakResults map;
    for (const auto& [compound, rts] : times) {
        map.record(compound).retention_time = rts;
    }
    return map;
}

TEST_F(AnalyzerWindow, LaterSamplesArePickedAtTheReferenceTimes) {
    const PeakResults reference =
        reference_map({{"a1", {15.1}}, {"a2", {20.2}}, {"a3", {27.0}}, {"b", {18.3}}, {"c", {22.05}}});
    GDGTAnalyzer analyzer = make_three_trace_analyzer(false, {.reference_peaks = reference});
    const AnalyzerResult result = run_scripted(analyzer, [](GDGTAnalyzer& a) {
        EXPECT_NE(entry(a, 0, 15.0), nullptr);
        EXPECT_NE(entry(a, 0, 20.0), nullptr);
        EXPECT_NE(entry(a, 2, 22.0), nullptr);
        EXPECT_EQ(entry(a, 1, 18.0), nullptr);  // 0.3 min away: a red marker instead
        const figure::Text* missing_a3 = a.annotation({0, std::string("nopeak-1")});
        const figure::Text* missing_b = a.annotation({1, std::string("nopeak-2")});
        ASSERT_NE(missing_a3, nullptr);
        ASSERT_NE(missing_b, nullptr);
        EXPECT_EQ(missing_a3->color(), QColor(Qt::red));
        EXPECT_EQ(missing_b->text(), "No peak\n18.30");
        // Only the markers can be undone.
        EXPECT_EQ(action_kinds(a), (std::vector{ActionKind::add_nopeak, ActionKind::add_nopeak}));
        press(a, Qt::Key_Return);
    });
    EXPECT_EQ(result.peak_results.find("a1")->retention_time, std::vector<double>{15.0});
    EXPECT_EQ(result.peak_results.find("a2")->retention_time, std::vector<double>{20.0});
    EXPECT_EQ(result.peak_results.find("a3")->model_type, std::vector<std::string>{"Absent"});
    EXPECT_EQ(result.peak_results.find("a3")->retention_time, std::vector<double>{27.0});
    EXPECT_EQ(result.peak_results.find("b")->model_type, std::vector<std::string>{"Absent"});
    EXPECT_EQ(result.peak_results.find("c")->model_type, std::vector<std::string>{"Single-Gaussian"});
    // A later sample hands the reference map back unchanged.
    EXPECT_EQ(result.reference_peaks.size(), reference.size());
    EXPECT_EQ(result.reference_peaks.find("a1")->retention_time, std::vector<double>{15.1});
}

TEST_F(AnalyzerWindow, AReferenceSampleWritesItsResultsIntoAGivenReferenceMap) {
    const PeakResults reference = reference_map({{"x", {11.0}}, {"b", {17.0}}});
    GDGTAnalyzer analyzer = make_three_trace_analyzer(true, {.reference_peaks = reference});
    const AnalyzerResult result = run_scripted(analyzer, [](GDGTAnalyzer& a) {
        EXPECT_TRUE(a.integrated_peaks().empty());  // no automatic picks on the reference sample
        click(a, 1, 18.0);
        press(a, Qt::Key_Return);
    });
    ASSERT_EQ(result.reference_peaks.size(), 2U);
    EXPECT_EQ(result.reference_peaks.find("x")->retention_time, std::vector<double>{11.0});
    EXPECT_EQ(result.reference_peaks.find("b")->retention_time, std::vector<double>{18.0});
}

TEST_F(AnalyzerWindow, AFailedSelectionIsReportedShownAndRecordedWithItsReason) {
    std::vector<std::string> messages;
    GDGTAnalyzer analyzer = make_three_trace_analyzer(
        true, {.message_callback = [&](const std::string& text) { messages.push_back(text); }});
    analyzer.plot_data();
    analyzer.handle_peak_selection(0, peak_at(12.0));  // not a detected peak
    ASSERT_EQ(messages.size(), 1U);
    EXPECT_EQ(messages[0].rfind("S1 | A | peak selection failed at RT 12.0000: ValueError: ", 0), 0U)
        << messages[0];
    // Never a silent blank: the record keeps the reason and no area, the window shows a marker.
    ASSERT_EQ(analyzer.integrated_peaks().size(), 1U);
    const IntegratedPeak& failed = analyzer.integrated_peaks().begin()->second;
    EXPECT_EQ(failed.model_type->rfind("Fit failed: ValueError: ", 0), 0U) << *failed.model_type;
    EXPECT_TRUE(std::isnan(failed.area));
    EXPECT_EQ(failed.rt, 12.0);
    // Selecting the same peak again retries and replaces the failure rather than adding to it.
    analyzer.handle_peak_selection(0, peak_at(12.0));
    EXPECT_EQ(analyzer.integrated_peaks().size(), 1U);

    // A callback that fails hands the message to standard output.
    GDGTAnalyzer broken = make_three_trace_analyzer(
        true, {.message_callback = [](const std::string&) { throw Error("log closed"); }});
    CaptureStdout();
    broken._emit_message("hello");
    EXPECT_EQ(GetCapturedStdout(), "hello\n");
}

TEST_F(AnalyzerWindow, SetUpErrorsReachTheCaller) {
    GDGTAnalyzer missing = make_analyzer(make_sample("S1", testing::three_traces()), {"A", "Z"},
                                         testing::three_trace_compounds(), true);
    EXPECT_THROW(missing.run(), KeyError);
}

// The figure the driver saves: three traces after three selections. The PNG stays in the test's
// working folder for a look.
// The strongest red (red minus the larger of green and blue) within two pixels of `point`.
int reddest_near(const QImage& image, QPointF point) {
    int best = 0;
    for (int dx = -2; dx <= 2; ++dx) {
        for (int dy = -2; dy <= 2; ++dy) {
            const QColor c = image.pixelColor(point.toPoint() + QPoint(dx, dy));
            best = std::max(best, c.red() - std::max(c.green(), c.blue()));
        }
    }
    return best;
}

// A point of a subplot's left border between its ticks, where the highlight shows.
QPointF left_border(const figure::Figure& fig, int subplot) {
    const figure::Axes& axes = fig.axes(subplot);
    const auto [low, high] = axes.ylim();
    return axes.to_pixel(axes.xlim().first, low + 0.45 * (high - low));
}

TEST_F(AnalyzerWindow, TheSavedFigureKeepsResultsAndLegendButNotTheHighlightOrKeyHelp) {
    GDGTAnalyzer analyzer = make_three_trace_analyzer(true);
    int window_red = 0;
    int window_other_red = 255;
    AnalyzerResult result = run_scripted(analyzer, [&](GDGTAnalyzer& a) {
        click(a, 0, 20.0);
        click(a, 1, 18.0);
        click(a, 2, 22.0);
        press(a, Qt::Key_Down);
        const QImage shown = a.fig()->to_image();
        window_red = reddest_near(shown, left_border(*a.fig(), 1));
        window_other_red = reddest_near(shown, left_border(*a.fig(), 0));
        EXPECT_TRUE(a.key_help()->visible());
        press(a, Qt::Key_Return);
    });
    EXPECT_GT(window_red, 100);  // the window marks the active trace
    EXPECT_LT(window_other_red, 30);

    const QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::filesystem::path png = std::filesystem::path(folder.path().toStdString()) / "S1_reference_window.png";
    result.fig.save_png(png, 100);
    QImage image(QString::fromStdString(png.string()));
    ASSERT_FALSE(image.isNull());
    EXPECT_EQ(image.size(), QSize(800, 1000));  // the page, whatever the screen gave the window
    for (int subplot = 0; subplot < 3; ++subplot) {
        EXPECT_LT(reddest_near(image, left_border(result.fig, subplot)), 30) << subplot;
        EXPECT_EQ(result.fig.axes(subplot).spine_color(), QColor(Qt::black));
    }
    EXPECT_FALSE(analyzer.key_help()->visible());
    // Shading under the selected peak of the middle trace, 150 units up.
    const figure::Axes& middle = result.fig.axes(1);
    const QColor shade = image.pixelColor(middle.to_pixel(17.95, 150.0).toPoint());
    EXPECT_TRUE(is_grey(shade)) << shade.name().toStdString();
    // The legend is part of the saved figure: its fit sample is drawn in the fit's hue (the thin line
    // is blended with white along its edges).
    const QRectF box = analyzer.legend()->pixel_rect();
    ASSERT_TRUE(QRectF(image.rect()).contains(box));
    const int fit_hue = figure::color("C1").hslHue();
    int fit_pixels = 0;
    for (int x = static_cast<int>(box.left()); x < static_cast<int>(box.right()); ++x) {
        for (int y = static_cast<int>(box.top()); y < static_cast<int>(box.bottom()); ++y) {
            const QColor c = image.pixelColor(x, y);
            fit_pixels += c.hslSaturation() > 100 && std::abs(c.hslHue() - fit_hue) < 8 ? 1 : 0;
        }
    }
    EXPECT_GE(fit_pixels, 10);
}

TEST_F(AnalyzerWindow, LegendAndKeyHelpNameWhatIsDrawnAndWhatTheKeysDo) {
    GDGTAnalyzer analyzer = make_three_trace_analyzer(true);
    analyzer.plot_data();
    ASSERT_NE(analyzer.legend(), nullptr);
    EXPECT_EQ(analyzer.legend()->labels(),
              (std::vector<std::string>{"Data", "Smoothed, baseline removed", "Baseline", "Fit", "Peak area"}));
    ASSERT_NE(analyzer.key_help(), nullptr);
    const std::string help = analyzer.key_help()->text();
    for (const char* key : {"Click", "Enter", "d:", "r:", "t:", "w:", "\u2191/\u2193", "Home", "wheel", "drag"}) {
        EXPECT_NE(help.find(key), std::string::npos) << key;
    }
    // Both sit in the band between the title and the top subplot, apart from each other.
    const QRectF legend = analyzer.legend()->pixel_rect();
    const QRectF line = analyzer.key_help()->pixel_rect();
    const double top_subplot = analyzer.fig()->axes(0).to_pixel(10.0, analyzer.fig()->axes(0).ylim().second).y();
    EXPECT_FALSE(legend.intersects(line));
    EXPECT_LE(legend.bottom(), top_subplot);
    EXPECT_LE(line.right(), analyzer.fig()->canvas()->width());
    EXPECT_GE(line.left(), 0.0);
}

TEST(WindowSize, FitsTheScreensFreeAreaUpToThePortraitPage) {
    struct Case {
        QRect available;
        QSize expected;
    };
    const Case cases[] = {{{0, 0, 1920, 1080}, {800, 1000}},   // room for the whole page
                          {{0, 0, 1366, 728}, {800, 680}},     // a laptop less its task bar
                          {{0, 0, 1366, 768}, {800, 720}},
                          {{0, 0, 700, 600}, {684, 552}},
                          {{0, 0, 320, 240}, {480, 400}}};      // never smaller than usable
    for (const Case& c : cases) {
        EXPECT_EQ(window_pixels(c.available), c.expected) << c.available.width() << "x" << c.available.height();
    }
}

TEST_F(AnalyzerWindow, TheWindowFitsTheScreenAndFollowsResizing) {
    GDGTAnalyzer analyzer = make_three_trace_analyzer(true);
    run_scripted(analyzer, [](GDGTAnalyzer& a) {
        QWidget* window = a.fig()->window();
        const QRect available = window->screen()->availableGeometry();
        EXPECT_EQ(window->size(), window_pixels(available));
        EXPECT_LE(window->height(), available.height());
        EXPECT_LE(window->width(), available.width());
        EXPECT_NE(window->minimumSize(), window->maximumSize());  // resizable
        window->resize(640, 480);
        QApplication::processEvents();
        EXPECT_EQ(a.fig()->canvas()->size(), QSize(640, 480));
        // Clicks still land on the peaks after the resize.
        click(a, 1, 18.0);
        EXPECT_NE(entry(a, 1, 18.0), nullptr);
        press(a, Qt::Key_Return);
    });
}

// Nine traces with detector counts in the millions, in the smallest window the screen gives.
TEST_F(AnalyzerWindow, TickLabelsOfNineTracesNeverCollide) {
    std::vector<std::pair<std::string, std::vector<testing::GaussianPeak>>> traces;
    TraceCompoundMap compounds;
    std::vector<std::string> names;
    for (int k = 0; k < 9; ++k) {
        names.push_back(std::to_string(1302 - 2 * k));
        traces.push_back({names.back(), {{2.6e6 / (k + 1), 15.0 + k, 0.1}, {4.1e5, 25.0, 0.1}}});
        compounds.emplace_back(names.back(), std::string("GDGT-") + std::to_string(k));
    }
    GDGTAnalyzer analyzer = make_analyzer(make_sample("S1", traces), names, compounds, true);
    figure::Figure& fig = analyzer.plot_data();
    fig.window()->resize(window_pixels({0, 0, 1366, 768}));
    QApplication::processEvents();
    std::vector<QRectF> labels;
    for (int i = 0; i < 9; ++i) {
        const std::vector<QRectF> own = fig.axes(i).tick_label_rects();
        EXPECT_GE(own.size(), 3U) << "subplot " << i << " needs two ticks and its power of ten";
        labels.insert(labels.end(), own.begin(), own.end());
    }
    for (std::size_t a = 0; a < labels.size(); ++a) {
        for (std::size_t b = a + 1; b < labels.size(); ++b) {
            EXPECT_FALSE(labels[a].intersects(labels[b])) << a << " and " << b;
        }
    }
}

TEST_F(AnalyzerWindow, TheTimeTitleSaysCorrectedOnlyForNormalizedTimes) {
    struct Case {
        double shift;  // rt_corr minus the recorded time; NaN: no rt_corr column
        model::SchemaType schema;
        const char* title;
    };
    const Case cases[] = {
        {std::nan(""), model::SchemaType::multi_channel, "Retention Time (minutes)"},
        {0.0, model::SchemaType::multi_channel, "Retention Time (minutes)"},  // the reference sample, not moved
        {0.12, model::SchemaType::multi_channel, "Corrected Retention Time (minutes)"},
        {0.12, model::SchemaType::single_channel, "Retention Time (minutes)"},  // draws the time column
    };
    for (const Case& c : cases) {
        input::SampleTable table = make_sample("S1", {{"A", {{1000, 15.0, 0.08}}}});
        if (!std::isnan(c.shift)) {
            std::vector<double> moved(table.column("RT (min)").begin(), table.column("RT (min)").end());
            for (double& t : moved) t += c.shift;
            table.set_column("rt_corr", std::move(moved));
        }
        GDGTAnalyzerOptions options;
        options.schema_type = c.schema;
        GDGTAnalyzer analyzer = make_analyzer(std::move(table), {"A"}, {{"A", std::string("a")}}, true, options);
        analyzer.plot_data();
        EXPECT_EQ(analyzer.fig()->axes(0).xlabel(), c.title) << c.shift;
    }
    EXPECT_EQ(time_axis_label("RT (s)", true), "Corrected Retention Time (seconds)");
}

}  // namespace
}  // namespace elutra::analysis
