/*
 * Exercises the Figure layer over QCustomPlot in a live Qt application. It covers mouse, wheel and
 * key events turned into subplot data coordinates and key names, callback ids and disconnection,
 * closing, the drawing of lines, fills, text, legends, spines and tick labels, image and PNG
 * export, and text box and button controls. The helpers map data points to canvas pixels with
 * Axes::to_pixel, send QTest clicks there and read colours back from a rendered image. Most checks
 * therefore go from data point to pixel to event, or from pixel colour back to the artist drawn
 * there.
 */
#include <gtest/gtest.h>

#include "figure/figure.hpp"
#include "figure/axis_ticker.hpp"
#include "figure/canvas.hpp"
#include "figure/label_fit.hpp"
#include "figure/segment_graph.hpp"
#include "io/error.hpp"

#include <QApplication>
#include <QFontMetricsF>
#include <QImage>
#include <QMouseEvent>
#include <QWheelEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <cmath>
#include <filesystem>
#include <limits>
#include <vector>

namespace elutra::figure {
namespace {

// Waits up to 5 s for the window to be mapped, then runs pending events, so layout and the first
// paint are done before geometry or pixels are read.
void show_and_wait(Figure& figure) {
    figure.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(figure.window(), 5000));
    process_events(0);
}

// toPoint rounds to the nearest whole pixel, so a synthesised click lands up to half a pixel from
// the exact data point.
QPoint pixel_of(const Figure& figure, int axes, double x, double y) {
    return figure.axes(axes).to_pixel(x, y).toPoint();
}

void click(Figure& figure, int axes, double x, double y, Qt::MouseButton button = Qt::LeftButton) {
    QTest::mouseClick(figure.canvas(), button, Qt::NoModifier, pixel_of(figure, axes, x, y));
}

// Samples the rendered image at the canvas coordinates pixel_of gives, which relies on an image at
// pixels_per_inch having the canvas's pixel size.
QColor colour_at(const Figure& figure, int axes, double x, double y) {
    const QImage image = figure.to_image(pixels_per_inch);
    return image.pixelColor(pixel_of(figure, axes, x, y));
}

// Includes both ends: linspace(0, 10, 11) gives 0, 1, …, 10. A count of 1 divides by zero and
// gives NaN.
std::vector<double> linspace(double from, double to, int count) {
    std::vector<double> values;
    for (int i = 0; i < count; ++i) {
        values.push_back(from + (to - from) * i / (count - 1));
    }
    return values;
}

// The single subplot of a figure, showing 0..10 on both axes.
Axes& square_axes(Figure& figure) {
    Axes& axes = figure.axes(0);
    axes.set_xlim(0, 10);
    axes.set_ylim(0, 10);
    return axes;
}

// Three stacked subplots over 10..20 min with different y ranges.
struct ThreeTraces : ::testing::Test {
    // A figure of 8 × 10 inches with three subplots; the fourth argument shares x limits among
    // them, as SharedXLimitsFollowAnySubplot shows.
    Figure figure{8, 10, 3, true};

    void SetUp() override {
        // Only subplot 0 gets an x range; the shared limits carry it to the other two.
        figure.axes(0).set_xlim(10, 20);
        figure.axes(0).set_ylim(0, 100);
        figure.axes(1).set_ylim(0, 1);
        figure.axes(2).set_ylim(-50, 50);
        show_and_wait(figure);
    }
};

TEST_F(ThreeTraces, ClicksReportTheSubplotDataCoordinatesAndButton) {
    std::vector<MouseEvent> events;
    // The callback keeps a copy of every press, in the order the presses arrive.
    figure.on_mouse_press([&](const MouseEvent& event) { events.push_back(event); });

    struct ClickCase {
        int axes;
        double x;
        double y;
        Qt::MouseButton button;
        MouseButton expected_button;
    };
    // One click per subplot and per button, plus a second click in subplot 1 near its lower-left
    // corner.
    const ClickCase cases[] = {
        {0, 12.5, 40.0, Qt::LeftButton, MouseButton::left},
        {1, 17.25, 0.8, Qt::RightButton, MouseButton::right},
        {2, 19.0, -30.0, Qt::MiddleButton, MouseButton::middle},
        {1, 10.5, 0.05, Qt::LeftButton, MouseButton::left},
    };
    for (const auto& c : cases) {
        click(figure, c.axes, c.x, c.y, c.button);
    }
    // Exactly one event per click, with nothing lost and no second event from the release.
    ASSERT_EQ(events.size(), std::size(cases));
    for (std::size_t i = 0; i < events.size(); ++i) {
        const auto& c = cases[i];
        const auto [x_low, x_high] = figure.axes(c.axes).xlim();
        const auto [y_low, y_high] = figure.axes(c.axes).ylim();
        SCOPED_TRACE(i);
        EXPECT_EQ(events[i].axes, c.axes);
        EXPECT_TRUE(events[i].in_axes());
        EXPECT_EQ(events[i].button, c.expected_button);
        // Within one pixel of the clicked point.
        EXPECT_NEAR(events[i].x, c.x, (x_high - x_low) / 500.0);
        // Each subplot spans fewer pixels in y than in x, so the y tolerance uses a smaller
        // divisor.
        EXPECT_NEAR(events[i].y, c.y, (y_high - y_low) / 150.0);
    }
}

// A drag is press, moves with the held button, release; the wheel reports signed notches.
TEST_F(ThreeTraces, DragAndWheelReportWhereAndWhichButton) {
    std::vector<std::pair<std::string, MouseEvent>> events;
    // Each callback captures kind by value, because the string passed to record is gone once
    // record returns, and captures events by reference.
    const auto record = [&](std::string kind) {
        return [&events, kind](const MouseEvent& event) { events.emplace_back(kind, event); };
    };
    figure.on_mouse_release(record("release"));
    figure.on_mouse_move(record("move"));
    // The id lets the scroll callback alone be disconnected later.
    const int scroll_id = figure.on_scroll(record("scroll"));
    QWidget* canvas = figure.canvas();
    const QPointF from = pixel_of(figure, 1, 12, 0.5);
    const QPointF to = pixel_of(figure, 1, 16, 0.5);
    QTest::mousePress(canvas, Qt::RightButton, Qt::NoModifier, from.toPoint());
    // The move is sent by hand with NoButton as the cause and RightButton as the held button, as
    // in a real drag.
    QMouseEvent move(QEvent::MouseMove, to, canvas->mapToGlobal(to), Qt::NoButton, Qt::RightButton, Qt::NoModifier);
    QApplication::sendEvent(canvas, &move);
    QTest::mouseRelease(canvas, Qt::RightButton, Qt::NoModifier, to.toPoint());
    // The delta is in eighths of a degree and one notch is 120, so the -240 below is reported as a
    // scroll of -2.
    const auto wheel = [&](QPointF at, int delta) {
        QWheelEvent event(at, canvas->mapToGlobal(at), QPoint(), QPoint(0, delta), Qt::NoButton, Qt::NoModifier,
                          Qt::NoScrollPhase, false);
        QApplication::sendEvent(canvas, &event);
    };
    wheel(pixel_of(figure, 2, 18, 0.0), -240);
    wheel(pixel_of(figure, 2, 18, 0.0), 0);  // a horizontal or empty turn is no scroll
    figure.disconnect(scroll_id);
    // This turn comes after the disconnect, so it must not be recorded.
    wheel(pixel_of(figure, 2, 18, 0.0), 120);

    // Three events only: the press has no callback here, and neither the zero turn nor the late
    // turn reports anything.
    ASSERT_EQ(events.size(), 3u);
    EXPECT_EQ(events[0].first, "move");
    EXPECT_EQ(events[0].second.button, MouseButton::right);
    EXPECT_NEAR(events[0].second.x, 16, 0.05);
    EXPECT_EQ(events[1].first, "release");
    EXPECT_EQ(events[1].second.axes, 1);
    EXPECT_NEAR(events[1].second.x, 16, 0.05);
    EXPECT_EQ(events[2].first, "scroll");
    EXPECT_EQ(events[2].second.axes, 2);
    EXPECT_NEAR(events[2].second.x, 18, 0.05);
    EXPECT_DOUBLE_EQ(events[2].second.scroll, -2.0);
}

TEST_F(ThreeTraces, DoubleClickCountsAsTwoPresses) {
    std::vector<MouseEvent> events;
    figure.on_mouse_press([&](const MouseEvent& event) { events.push_back(event); });
    // Through the window system, which turns the second press into a double click.
    QTest::mouseDClick(figure.window()->windowHandle(), Qt::LeftButton, Qt::NoModifier,
                       figure.canvas()->mapTo(figure.window(), pixel_of(figure, 0, 15, 50)));
    // Both presses reach on_mouse_press, the second one arriving from Qt as a double-click event.
    ASSERT_EQ(events.size(), 2u);
    EXPECT_EQ(events[1].axes, 0);
    EXPECT_NEAR(events[1].x, 15, 0.05);
}

TEST_F(ThreeTraces, ClicksBetweenSubplotsAreOutsideAnyAxes) {
    std::vector<MouseEvent> events;
    figure.on_mouse_press([&](const MouseEvent& event) { events.push_back(event); });
    // Halfway between the bottom of subplot 0 and the top of subplot 1.
    const QPointF bottom_of_first = figure.axes(0).to_pixel(15, 0);
    const QPointF top_of_second = figure.axes(1).to_pixel(15, 1);
    QTest::mouseClick(figure.canvas(), Qt::LeftButton, Qt::NoModifier,
                      ((bottom_of_first + top_of_second) / 2).toPoint());
    // The title band above the first subplot.
    QTest::mouseClick(figure.canvas(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 20));
    ASSERT_EQ(events.size(), 2u);
    for (const auto& event : events) {
        // Outside every subplot an event has no data coordinates, and x is NaN rather than a value
        // taken from some nearby axes.
        EXPECT_FALSE(event.in_axes());
        EXPECT_TRUE(std::isnan(event.x));
    }
}

TEST_F(ThreeTraces, ReversedAxisMapsClicksTheOtherWay) {
    // Reversing subplot 0 reverses all three, because the x limits are shared.
    figure.axes(0).set_xlim(20, 10);
    EXPECT_EQ(figure.axes(2).xlim(), (std::pair{20.0, 10.0}));
    // Lets the new range reach the layout before pixel positions are computed.
    process_events(0);
    MouseEvent seen;
    figure.on_mouse_press([&](const MouseEvent& event) { seen = event; });
    const QPoint left_edge = pixel_of(figure, 2, 19.0, 0.0);
    // With limits 20 to 10, the larger value 19 lies left of 11.
    EXPECT_LT(left_edge.x(), pixel_of(figure, 2, 11.0, 0.0).x());
    QTest::mouseClick(figure.canvas(), Qt::LeftButton, Qt::NoModifier, left_edge);
    EXPECT_EQ(seen.axes, 2);
    EXPECT_NEAR(seen.x, 19.0, 0.05);
}

TEST_F(ThreeTraces, KeysArriveAsNamesIncludingShiftCombinations) {
    std::vector<std::string> keys;
    figure.on_key_press([&](const KeyEvent& event) { keys.push_back(event.key); });
    // Return arrives as "enter", the same name Key_Enter gets in ClosingFromAKeyCallbackEndsAWait.
    QTest::keyClick(figure.canvas(), Qt::Key_Return);
    QTest::keyClick(figure.canvas(), Qt::Key_Up);
    QTest::keyClick(figure.canvas(), Qt::Key_Down);
    QTest::keyClick(figure.canvas(), Qt::Key_D);
    QTest::keyClick(figure.canvas(), Qt::Key_R);
    QTest::keyClick(figure.canvas(), Qt::Key_T);
    QTest::keyClick(figure.canvas(), Qt::Key_W);
    QTest::keyClick(figure.canvas(), Qt::Key_Delete, Qt::ShiftModifier);
    QTest::keyClick(figure.canvas(), Qt::Key_Backspace, Qt::ShiftModifier);
    QTest::keyClick(figure.canvas(), Qt::Key_Backspace);
    // Pressing the modifier itself is a key press too.
    EXPECT_EQ(keys, (std::vector<std::string>{"enter", "up", "down", "d", "r", "t", "w", "shift", "shift+delete",
                                              "shift", "shift+backspace", "backspace"}));
}

TEST_F(ThreeTraces, ErrorsInCallbacksLeaveTheWindowUsable) {
    int calls = 0;
    figure.on_mouse_press([&](const MouseEvent&) {
        ++calls;
        throw ValueError("broken handler");
    });
    figure.on_key_press([&](const KeyEvent&) {
        ++calls;
        throw Cancelled();
    });
    // A ValueError from the press handler and a Cancelled from the key handler are both caught
    // inside the figure: all three calls happen and the window stays open.
    click(figure, 0, 15, 50);
    QTest::keyClick(figure.canvas(), Qt::Key_D);
    click(figure, 1, 15, 0.5);
    EXPECT_EQ(calls, 3);
    EXPECT_TRUE(figure.exists());
}

TEST_F(ThreeTraces, DisconnectedCallbacksStopBeingCalled) {
    int calls = 0;
    // on_mouse_press returns the id that disconnect takes.
    const int id = figure.on_mouse_press([&](const MouseEvent&) { ++calls; });
    click(figure, 0, 15, 50);
    figure.disconnect(id);
    click(figure, 0, 15, 50);
    EXPECT_EQ(calls, 1);
}

TEST_F(ThreeTraces, SharedXLimitsFollowAnySubplot) {
    figure.axes(1).set_xlim(12, 14);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(figure.axes(i).xlim(), (std::pair{12.0, 14.0})) << i;
    }
    EXPECT_EQ(figure.axes(2).ylim(), (std::pair{-50.0, 50.0}));
    // A NaN limit is rejected, and index 3 is out of range for three subplots.
    EXPECT_THROW(figure.axes(0).set_xlim(1, std::nan("")), ValueError);
    EXPECT_THROW(static_cast<void>(figure.axes(3)), ValueError);
}

TEST(FigureClose, CloseCallbackFiresOnceWhicheverWayTheWindowCloses) {
    // Runs the same check for a close by the program and for one through the window itself.
    for (const bool by_user : {false, true}) {
        Figure figure(4, 3);
        int closes = 0;
        figure.on_close([&] { ++closes; });
        show_and_wait(figure);
        EXPECT_TRUE(figure.exists());
        if (by_user) {
            figure.window()->close();
        } else {
            figure.close();
        }
        // A second close of a closed figure must neither throw nor fire the callback again.
        figure.close();
        process_events(0);
        EXPECT_EQ(closes, 1) << "closed by user: " << by_user;
        EXPECT_FALSE(figure.exists());
    }
}

TEST(FigureClose, ClosingFromAKeyCallbackEndsAWait) {
    Figure figure(4, 3);
    bool finished = false;
    figure.on_key_press([&](const KeyEvent& event) {
        if (event.key == "enter") {
            finished = true;
            figure.close();
        }
    });
    int closes = 0;
    // Adds 100 if the close callback runs before the key callback has set finished, so a total of
    // 1 also proves the order.
    figure.on_close([&] { closes += finished ? 1 : 100; });
    show_and_wait(figure);
    // The key is sent from a timer while the loop below is processing events, as when a program
    // waits for the user.
    QTimer::singleShot(50, figure.canvas(), [&] { QTest::keyClick(figure.canvas(), Qt::Key_Enter); });
    // At most 100 passes, so a close that never comes ends the loop instead of hanging the test.
    for (int pass = 0; pass < 100 && figure.exists(); ++pass) {
        process_events(0.05);
    }
    EXPECT_FALSE(figure.exists());
    EXPECT_EQ(closes, 1);
}

TEST(FigureDrawing, RemovedHandlesDisappearFromTheImage) {
    Figure figure(4, 3);
    Axes& axes = square_axes(figure);
    const std::vector<double> x = linspace(0, 10, 101);
    const std::vector<double> y(x.size(), 5.0);
    Line line = axes.plot(x, y, {.color = Qt::red, .width = 6});
    Artist fill = axes.fill_between(std::vector<double>{6, 8}, std::vector<double>{3, 3}, {.color = Qt::blue});
    Artist marker = axes.axvline(2, {.color = Qt::green, .width = 6});
    Text label = axes.text(8, 8, "MMMM", {.font_size = 20, .color = Qt::magenta});

    // Each probe point lies on one artist only: the red line at y 5, the blue fill below y 3
    // between x 6 and 8, and the green vertical line at x 2.
    EXPECT_EQ(colour_at(figure, 0, 4, 5), QColor(Qt::red));
    EXPECT_EQ(colour_at(figure, 0, 7, 1), QColor(Qt::blue));
    EXPECT_EQ(colour_at(figure, 0, 2, 8), QColor(Qt::green));
    EXPECT_EQ(label.text(), "MMMM");

    for (Artist* artist : std::initializer_list<Artist*>{&line, &fill, &marker, &label}) {
        EXPECT_TRUE(artist->exists());
        // Removing twice is allowed; the second call leaves the handle as it is.
        artist->remove();
        artist->remove();
        EXPECT_FALSE(artist->exists());
    }
    EXPECT_EQ(colour_at(figure, 0, 4, 5), QColor(Qt::white));
    EXPECT_EQ(colour_at(figure, 0, 7, 1), QColor(Qt::white));
    EXPECT_EQ(colour_at(figure, 0, 2, 8), QColor(Qt::white));
    const QImage image = figure.to_image();
    const QPoint text_anchor = figure.axes(0).to_pixel(8, 8).toPoint();
    // Scans a 40-pixel run just above the anchor, where the first letters of the label were drawn.
    for (int dx = 0; dx < 40; ++dx) {
        EXPECT_NE(image.pixelColor(text_anchor + QPoint(dx, -5)), QColor(Qt::magenta));
    }
    label.set_text("gone");  // a handle of a removed object is inert
    EXPECT_EQ(label.text(), "");
}

// Label placement relies on the box: every pixel of the text lies inside it, and it is not much larger.
TEST(FigureDrawing, TextPixelRectCoversExactlyTheDrawnText) {
    Figure figure(4, 3);
    Axes& axes = square_axes(figure);
    Text label = axes.text(3, 6, "MM\nMM", {.font_size = 20, .color = Qt::magenta});
    const QRectF rect = label.pixel_rect();
    const QPointF anchor = axes.to_pixel(3, 6);
    // Text is anchored at its lower-left corner by default, so the box's left and bottom edges sit
    // on the anchor.
    EXPECT_NEAR(rect.left(), anchor.x(), 1.0);
    EXPECT_NEAR(rect.bottom(), anchor.y(), 1.0);
    const QImage image = figure.to_image();
    QRect inked;
    // Gathers the bounding box of all magenta pixels, which only the label draws.
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            if (image.pixelColor(x, y) == QColor(Qt::magenta)) {
                inked |= QRect(x, y, 1, 1);
            }
        }
    }
    ASSERT_FALSE(inked.isEmpty());
    EXPECT_TRUE(rect.adjusted(-1, -1, 1, 1).contains(QRectF(inked))) << "ink outside the box";
    EXPECT_GT(2.0 * inked.height(), rect.height());  // two lines of text fill the box's height
    EXPECT_GT(2.0 * inked.width(), rect.width());
    label.remove();
    // A removed text reports a null rectangle rather than its last position.
    EXPECT_TRUE(label.pixel_rect().isNull());
}

TEST(FigureDrawing, ClearRemovesEverythingOfOneSubplotOnly) {
    Figure figure(4, 6, 2);
    const std::vector<double> x{0, 10};
    const std::vector<double> y{5, 5};
    Line top = figure.axes(0).plot(x, y, {.color = Qt::red, .width = 6});
    Line bottom = figure.axes(1).plot(x, y, {.color = Qt::red, .width = 6});
    Text note = figure.axes(0).text(1, 1, "note");
    figure.axes(0).set_ylabel("trace 1");
    figure.axes(0).set_title("title");
    figure.axes(0).set_xlim(0, 10);
    figure.axes(0).set_ylim(0, 10);

    // Clearing subplot 0 drops its artists, y label and title and returns its y range to 0 to 1,
    // while subplot 1's line is untouched.
    figure.axes(0).clear();
    EXPECT_FALSE(top.exists());
    EXPECT_FALSE(note.exists());
    EXPECT_TRUE(bottom.exists());
    EXPECT_EQ(figure.axes(0).ylabel(), "");
    EXPECT_EQ(figure.axes(0).title(), "");
    EXPECT_EQ(figure.axes(0).ylim(), (std::pair{0.0, 1.0}));
    EXPECT_EQ(figure.axes(0).xlim(), (std::pair{0.0, 10.0}));  // shared x limits stay
    // The subplot can be drawn again.
    Line again = figure.axes(0).plot(x, y);
    EXPECT_TRUE(again.exists());
}

TEST(FigureDrawing, DrawingOrderFollowsZOrder) {
    Figure figure(4, 3);
    Axes& axes = square_axes(figure);
    const std::vector<double> x{0, 10};
    const std::vector<double> y{5, 5};
    // The black line has the default z order, so the line at -1 is hidden under it where they
    // cross, and the line at 3 covers it.
    axes.plot(x, y, {.color = Qt::black, .width = 8});
    Artist behind = axes.axvline(3, {.color = Qt::green, .width = 8, .z_order = -1});
    axes.axvline(7, {.color = Qt::green, .width = 8, .z_order = 3});
    EXPECT_EQ(colour_at(figure, 0, 3, 5), QColor(Qt::black));
    EXPECT_EQ(colour_at(figure, 0, 7, 5), QColor(Qt::green));
    EXPECT_EQ(colour_at(figure, 0, 3, 8), QColor(Qt::green));
}

// Opaque solid lines are drawn segment by segment; both kinds of line must look as one stroke.
TEST(FigureDrawing, LinesBreakAtMissingValuesAndTranslucentJoinsAreNotDarkened) {
    Figure figure(4, 3);
    Axes& axes = square_axes(figure);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // The NaN at x 5 splits the line into two pieces, from 1 to 3 and from 7 to 9.
    axes.plot(std::vector<double>{1, 3, 5, 7, 9}, std::vector<double>{8, 8, nan, 8, 8},
              {.color = Qt::black, .width = 6});
    // Half-transparent red with a join at x 5: if the two segments were blended separately, the
    // overlap at the join would be red twice and darker.
    axes.plot(std::vector<double>{1, 5, 9}, std::vector<double>{2, 5, 2}, {.color = Qt::red, .alpha = 0.5, .width = 6});
    EXPECT_EQ(colour_at(figure, 0, 2, 8), QColor(Qt::black));
    EXPECT_EQ(colour_at(figure, 0, 8, 8), QColor(Qt::black));
    EXPECT_EQ(colour_at(figure, 0, 5, 8), QColor(Qt::white));  // no line from 3 to 7
    for (const double x : {3.0, 5.0}) {  // along a segment and at the join
        // A point on the red line: from (1, 2) to (5, 5) the slope is 0.75, so at x 3 the line is
        // at y 3.5.
        const QColor translucent = colour_at(figure, 0, x, 2.0 + 0.75 * (x - 1.0));
        EXPECT_EQ(translucent.red(), 255) << x;
        EXPECT_NEAR(translucent.green(), 127, 2) << x;  // half-transparent red over white, once
    }
}

// Dense data is thinned per pixel column before drawing; the thinned line must touch the same pixels
// as the whole data. A narrow peak on a noisy base catches thinning that reorders a column's samples.
TEST(FigureDrawing, ThinnedDenseLinesCoverTheSamePixelsAsTheWholeData) {
    // A bare QCustomPlot carrying one detail::SegmentGraph, so thinning can be switched on that
    // one graph with nothing else changing.
    QCustomPlot plot;
    auto* graph = new detail::SegmentGraph(plot.xAxis, plot.yAxis);  // owned by the plot
    QVector<double> x;
    QVector<double> y;
    for (int i = 0; i < 20000; ++i) {  // about fifty samples per pixel column
        const double t = 0.0005 * i;
        x.append(t);
        // A peak of height 8 and width 0.02 at t 5 over a 0.3 sine that jumps from sample to
        // sample.
        y.append(8.0 * std::exp(-(t - 5.0) * (t - 5.0) / (2.0 * 0.02 * 0.02)) + 0.3 * std::sin(1.7 * i));
    }
    // true tells QCustomPlot that the data is already sorted by key.
    graph->setData(x, y, true);
    // Without antialiasing each pixel is either drawn or not, so the two images can be compared
    // pixel by pixel.
    graph->setAntialiased(false);
    plot.xAxis->setRange(0, 10);
    plot.yAxis->setRange(-1, 9);
    const auto render = [&](bool thinned) {
        // setAdaptiveSampling switches QCustomPlot's per-column thinning on or off for the same
        // data.
        graph->setAdaptiveSampling(thinned);
        return plot.toPixmap(400, 300).toImage();
    };
    const QImage thinned = render(true);
    const QImage whole = render(false);
    int differing = 0;
    for (int row = 0; row < whole.height(); ++row) {
        for (int column = 0; column < whole.width(); ++column) {
            differing += thinned.pixel(column, row) != whole.pixel(column, row) ? 1 : 0;
        }
    }
    // At most 20 of the 400 × 300 = 120000 pixels may differ.
    EXPECT_LE(differing, 20);
}

// Curves keep their last drawing until something it shows changes: after every change the figure
// must look exactly like a new figure made in the changed state.
TEST(FigureDrawing, KeptCurveDrawingsFollowRangesDataColourAndVisibility) {
    // 30000 points with a fast sine on top, so a kept drawing made for the wrong range or data
    // would show.
    const std::vector<double> x = linspace(0, 10, 30000);
    std::vector<double> y;
    std::vector<double> other;
    for (const double t : x) {
        y.push_back(std::sin(3 * t) + 0.2 * std::sin(97 * t));
        other.push_back(std::cos(2 * t));
    }
    struct State {
        std::pair<double, double> xlim{0, 10};
        std::pair<double, double> ylim{-1.5, 1.5};
        bool replaced = false;
        QColor colour = Qt::black;
        bool visible = true;
    };
    const auto make = [&](Figure& figure, const State& state) {
        Line line = figure.axes(0).plot(x, state.replaced ? other : y, {.color = state.colour});
        line.set_visible(state.visible);
        figure.axes(0).set_xlim(state.xlim.first, state.xlim.second);
        figure.axes(0).set_ylim(state.ylim.first, state.ylim.second);
        return line;
    };
    Figure kept(6, 4, 1);
    // The default State is the state of the line as first drawn.
    Line line = make(kept, {});
    (void)kept.to_image();  // the first drawing is kept
    const auto expect_like_new = [&](const State& state, const char* change) {
        Figure fresh(6, 4, 1);
        make(fresh, state);
        // Every change is checked against a new figure built directly in the changed state, and
        // the images must be identical.
        EXPECT_EQ(kept.to_image(), fresh.to_image()) << change;
    };
    State state;
    state.xlim = {2, 7};
    kept.axes(0).set_xlim(2, 7);
    expect_like_new(state, "x range");
    state.ylim = {-3, 3};
    kept.axes(0).set_ylim(-3, 3);
    expect_like_new(state, "y range");
    state.replaced = true;
    line.set_data(x, other);
    expect_like_new(state, "data");
    state.colour = Qt::red;
    line.set_color(Qt::red);
    expect_like_new(state, "colour");
    state.visible = false;
    line.set_visible(false);
    expect_like_new(state, "hidden");
    state.visible = true;
    line.set_visible(true);
    // The line is visible again, and resizing the window must redraw it too; resized is given the
    // same state and size for the comparison.
    kept.window()->resize(500, 300);
    Figure resized(6, 4, 1);
    make(resized, state);
    resized.window()->resize(500, 300);
    EXPECT_EQ(kept.to_image(), resized.to_image()) << "size";
}

// An export strokes its solid curves on other threads before it draws the figure in order; the
// image must be the one the plot draws in order by itself, whatever the curves' kind: translucent,
// hairline, wide, dashed, filled, hidden, in several subplots and on top of each other.
TEST(FigureDrawing, CurvesStrokedAheadOnOtherThreadsLookAsDrawnInOrder) {
    const std::vector<double> x = linspace(0, 10, 6000);
    std::vector<double> noisy;
    std::vector<double> smooth;
    std::vector<double> low;
    for (std::size_t i = 0; i < x.size(); ++i) {
        smooth.push_back(std::exp(-(x[i] - 4.0) * (x[i] - 4.0) / 0.1) + 0.2 * std::sin(x[i]));
        noisy.push_back(smooth.back() + 0.05 * std::sin(37.0 * static_cast<double>(i)));
        low.push_back(0.1 * std::cos(x[i]));
    }
    Figure figure(6, 5, 3);
    // Every subplot gets the same six artists in drawing order and its own y range, and subplot 2
    // is then shown over x 3 to 5.
    for (int row = 0; row < 3; ++row) {
        Axes& axes = figure.axes(row);
        axes.plot(x, noisy, {.color = color("grey"), .alpha = 0.3});
        axes.plot(x, smooth, {.color = Qt::black});
        axes.plot(x, low, {.color = color("C0"), .width = 0.72});  // one pixel: a hairline
        axes.plot(x, low, {.color = color("C1"), .dash = Dash::dashed, .width = 2.0});
        // 800 samples from sample 1000; at a spacing of 10 / 5999 this is x from about 1.67 to
        // 3.0.
        axes.fill_between(std::span(x).subspan(1000, 800), std::span(smooth).subspan(1000, 800),
                          {.color = color("C2"), .alpha = 0.5});
        axes.plot(x, smooth, {.color = Qt::red}).set_visible(row != 1);
        axes.set_ylim(-0.3 * (row + 1), 1.3);
    }
    figure.axes(2).set_xlim(3, 5);
    const QImage exported = figure.to_image();
    auto* plot = static_cast<QCustomPlot*>(figure.canvas());
    // The canvas is a QCustomPlot, and toPixmap at its own size draws everything in order on this
    // thread, giving the reference image.
    const QImage in_order = plot->toPixmap(plot->width(), plot->height()).toImage();
    // The reference is converted to the export's format, so only the pixels are compared.
    EXPECT_EQ(exported, in_order.convertToFormat(exported.format()));
}

// Detector counts reach millions: the labels of such an axis are mantissas of one power of ten,
// which is written once, above the axis.
TEST(FigureDrawing, LargeTickLabelsShareOnePowerOfTenWrittenOnce) {
    Figure figure(6, 6, 1);
    auto* plot = qobject_cast<QCustomPlot*>(figure.canvas());
    // The canvas keeps one text item per subplot for the power of ten shared by its y labels.
    const QCPItemText* power = static_cast<detail::Canvas*>(plot)->power_label(0);
    QCPAxis* axis = plot->axisRect(0)->axis(QCPAxis::atLeft);
    // Sets the y range, replots so that the ticker runs, and returns the left axis's labels.
    const auto labels_for = [&](double low, double high) {
        figure.axes(0).set_ylim(low, high);
        plot->replot();
        return axis->tickVectorLabels();
    };
    // 0 to 2.6e6 in steps of 0.5e6 gives the mantissas 0 to 2.5 under ×10⁶.
    EXPECT_EQ(labels_for(0, 2.6e6), (QVector<QString>{"0", "0.5", "1.0", "1.5", "2.0", "2.5"}));
    EXPECT_EQ(power->text(), QStringLiteral("×10⁶"));
    // ±2e5 in steps of 1e5 gives whole mantissas under ×10⁵.
    EXPECT_EQ(labels_for(-2e5, 2e5), (QVector<QString>{"-2", "-1", "0", "1", "2"}));
    EXPECT_EQ(power->text(), QStringLiteral("×10⁵"));
    EXPECT_EQ(labels_for(0, 10), (QVector<QString>{"0", "2", "4", "6", "8", "10"}));  // small values as they were
    EXPECT_TRUE(power->text().isEmpty());
    // Negative exponents use the superscript minus.
    EXPECT_EQ(detail::power_of_ten_text(-12), QStringLiteral("×10⁻¹²"));
}

// Nine stacked subplots in a short figure: fewer ticks, and no label covers another, its neighbour
// subplot's or a power of ten; a tall axis keeps its five ticks.
TEST(FigureDrawing, TickLabelsOfShortStackedAxesNeverCollide) {
    // 5.5 inches split nine ways leaves each subplot little height; subplots 0, 3 and 6 reach the
    // hundreds of thousands or millions, and the rest reach thousands.
    Figure figure(8, 5.5, 9);
    for (int i = 0; i < 9; ++i) {
        figure.axes(i).set_ylim(0, i % 3 == 0 ? 2.6e6 / (i + 1) : 1234.0 * (i + 1));
    }
    figure.axes(0).set_xlim(0, 60);
    std::vector<QRectF> labels;
    for (int i = 0; i < 9; ++i) {
        const std::vector<QRectF> own = figure.axes(i).tick_label_rects();
        // At least two labels must be left on every subplot after thinning.
        EXPECT_GE(own.size(), 2U) << i;
        labels.insert(labels.end(), own.begin(), own.end());
    }
    // Every pair is checked across all subplots, so a label overlapping a neighbour's label fails
    // too.
    for (std::size_t a = 0; a < labels.size(); ++a) {
        for (std::size_t b = a + 1; b < labels.size(); ++b) {
            EXPECT_FALSE(labels[a].intersects(labels[b])) << a << " and " << b;
        }
    }
    Figure tall(6, 8, 1);
    tall.axes(0).set_ylim(0, 10);
    EXPECT_EQ(tall.axes(0).tick_label_rects().size(), 6U + 6U);  // 0, 2, ..., 10 on y; 0, 0.2, ..., 1 on x
}

TEST(FigureDrawing, LongYTitlesFitTheirShortStackedSubplots) {
    // A title too long for one line beside a short subplot.
    const std::string title = "1292 \u00b7 GDGT-4, GDGT-4', GDGT-4 isomer";
    Figure figure(8, 5.5, 9);
    for (int i = 0; i < 9; ++i) {
        figure.axes(i).set_ylabel(title);
    }
    auto* canvas = figure.window()->findChild<detail::Canvas*>();
    ASSERT_NE(canvas, nullptr);
    // Forces the layout pass that fits the labels, so the sizes read below are final.
    canvas->refresh_layout();
    for (int i = 0; i < 9; ++i) {
        const QCPAxis* y = canvas->subplot(i)->axis(QCPAxis::atLeft);
        // Y labels are drawn rotated, so the width of the fitted text, in the axis's own font, is
        // compared with the subplot's height.
        const QRectF drawn = QFontMetricsF(y->labelFont()).boundingRect(QRectF(), 0, y->label());
        EXPECT_LE(drawn.width(), canvas->subplot(i)->rect().height() + 1.0) << i;
        EXPECT_EQ(figure.axes(i).ylabel(), title) << "the title as given stays readable to callers";
    }
    Figure single(8, 5.5, 1);
    single.axes(0).set_ylabel(title);
    // With room to spare, the single subplot shows the title unchanged.
    EXPECT_EQ(single.window()->findChild<detail::Canvas*>()->subplot(0)->axis(QCPAxis::atLeft)->label().toStdString(),
              title);
}

TEST(LabelFit, TakesOneLineThenTwoThenElides) {
    QFont full_size;
    full_size.setPixelSize(13);
    // Rooms in widths of text at the full size, so the cases hold whatever font the platform has.
    const auto width_of = [&](const char* text) { return QFontMetricsF(full_size).horizontalAdvance(QString::fromUtf8(text)); };
    struct Case {
        const char* text;
        double room;
        int lines;
        bool elided;
    };
    // In order: the text fits on one line with a pixel to spare; the room holds only the part
    // after the first break, so two lines; even two lines are too long, so elided; and a text with
    // no break is cut on one line.
    const Case cases[] = {
        {"1292 \u00b7 GDGT-4", width_of("1292 \u00b7 GDGT-4") + 1.0, 1, false},
        {"1292 \u00b7 GDGT-4, GDGT-4', GDGT-4 isomer", width_of("GDGT-4, GDGT-4', GDGT-4 isomer") + 1.0, 2, false},
        {"1292 \u00b7 GDGT-4, GDGT-4', GDGT-4 isomer, GDGT-4 second isomer", width_of("GDGT-4, GDGT-4'"), 2, true},
        {"a title without a break that is far too long", width_of("a title"), 1, true},
    };
    for (const Case& c : cases) {
        // 13 is the full pixel size, the same one used to measure the rooms; pixel_size in the
        // result is the size actually chosen.
        const detail::FittedLabel fitted = detail::fit_label(QString::fromUtf8(c.text), 13, 9, c.room);
        const QStringList lines = fitted.text.split(QLatin1Char('\n'));
        EXPECT_EQ(lines.size(), c.lines) << c.text;
        // U+2026 is the ellipsis, present only when text was cut.
        EXPECT_EQ(fitted.text.contains(QChar(0x2026)), c.elided) << c.text;
        QFont font;
        font.setPixelSize(fitted.pixel_size);
        for (const QString& line : lines) {
            // Every line at the chosen size must fit the room, whether elided or not.
            EXPECT_LE(QFontMetricsF(font).horizontalAdvance(line), c.room) << c.text;
        }
    }
}

TEST(FigureDrawing, LegendNamesItsEntriesInOneRowAndIsExported) {
    Figure figure(6, 4, 1);
    // Making the second legend replaces this one, whose handle then reports that it is gone.
    const Legend first = figure.legend({{.label = "old"}}, 0.5, 0.95);
    const Legend legend = figure.legend({{.label = "Data", .color = Qt::red, .width = 3.0},
                                         {.label = "Area", .color = Qt::blue, .area = true}},
                                        0.5, 0.95);
    EXPECT_FALSE(first.exists());  // replaced
    EXPECT_EQ(legend.labels(), (std::vector<std::string>{"Data", "Area"}));
    const QRectF box = legend.pixel_rect();
    // A 6 × 4 in figure is 600 × 400 pixels: x 0.5 is at 300, and a top at y 0.95 is 0.05 × 400 =
    // 20 pixels below the upper edge.
    EXPECT_NEAR(box.center().x(), 300.0, 1.0);
    EXPECT_NEAR(box.top(), 20.0, 1.0);
    EXPECT_LT(box.height(), 30.0);  // one row
    const QImage image = figure.to_image();
    int red = 0;
    int blue = 0;
    // A row through the middle of the box crosses both the red line sample and the blue patch.
    for (int x = static_cast<int>(box.left()); x < static_cast<int>(box.right()); ++x) {
        const QColor c = image.pixelColor(x, static_cast<int>(box.center().y()));
        red += c == QColor(Qt::red) ? 1 : 0;
        blue += c == QColor(Qt::blue) ? 1 : 0;
    }
    EXPECT_GE(red, 10);  // the line sample
    EXPECT_GE(blue, 10);  // the area patch
}

TEST(FigureDrawing, FillBetweenTwoCurvesLeavesTheRestEmpty) {
    Figure figure(4, 3);
    Axes& axes = square_axes(figure);
    const std::vector<double> x{0, 10};
    // With two curves, only the band between y 4 and y 8 is filled.
    axes.fill_between(x, std::vector<double>{8, 8}, std::vector<double>{4, 4}, {.color = Qt::blue, .alpha = 0.5});
    const QColor inside = colour_at(figure, 0, 5, 6);
    EXPECT_EQ(inside.blue(), 255);
    EXPECT_NEAR(inside.red(), 127, 2);  // half-transparent blue over white
    EXPECT_EQ(colour_at(figure, 0, 5, 2), QColor(Qt::white));
    EXPECT_EQ(colour_at(figure, 0, 5, 9), QColor(Qt::white));
}

TEST(FigureDrawing, LimitsFollowTheDataUntilSet) {
    Figure figure(4, 3);
    Axes& axes = figure.axes(0);
    axes.plot(linspace(0, 10, 11), linspace(0, 5, 11));
    const auto [x_low, x_high] = axes.xlim();
    const auto [y_low, y_high] = axes.ylim();
    // Automatic limits pad the data range by 5 % on each side: 0 to 10 becomes -0.5 to 10.5, and 0
    // to 5 becomes -0.25 to 5.25.
    EXPECT_DOUBLE_EQ(x_low, -0.5);
    EXPECT_DOUBLE_EQ(x_high, 10.5);
    EXPECT_DOUBLE_EQ(y_low, -0.25);
    EXPECT_DOUBLE_EQ(y_high, 5.25);
    axes.set_ylim(0, 1);
    axes.plot(std::vector<double>{0, 20}, std::vector<double>{0, 50});
    // A y range that was set stays fixed while x keeps following the data: 0 to 20 padded by 1
    // reaches 21.
    EXPECT_EQ(axes.ylim(), (std::pair{0.0, 1.0}));
    EXPECT_DOUBLE_EQ(axes.xlim().second, 21.0);
    // x and y of different lengths are rejected both by plot and by set_data.
    EXPECT_THROW(axes.plot(std::vector<double>{1, 2}, std::vector<double>{1}), ValueError);
    Line line = axes.plot(std::vector<double>{1, 2}, std::vector<double>{1, 2});
    EXPECT_THROW(line.set_data(std::vector<double>{1, 2, 3}, std::vector<double>{1, 2}), ValueError);
    // Unsorted x is accepted, and size counts the points as given.
    line.set_data(std::vector<double>{3, 1, 2}, std::vector<double>{30, 10, 20});
    EXPECT_EQ(line.size(), 3u);
}

TEST(FigureDrawing, TextPositionsInEveryCoordinateSystem) {
    Figure figure(6, 4);
    Axes& axes = figure.axes(0);
    axes.set_xlim(0, 10);
    axes.set_ylim(0, 10);
    Text data = axes.text(2, 3, "data");
    // Coords::axes places text by fractions 0 to 1 of the subplot, and figure.text by fractions of
    // the whole figure; position reports them in those same units.
    Text in_axes = axes.text(0.5, 0.95, "axes", {.coords = Coords::axes, .ha = HAlign::center});
    Text in_figure = figure.text(0.5, 0.01, "status", {.ha = HAlign::center, .va = VAlign::bottom});
    Text title = figure.suptitle("Sample: S1", 16, true);
    EXPECT_EQ(data.position(), (std::pair{2.0, 3.0}));
    EXPECT_EQ(in_axes.position(), (std::pair{0.5, 0.95}));
    EXPECT_NEAR(in_figure.position().second, 0.01, 1e-12);
    in_figure.set_position(0.25, 0.5);
    EXPECT_EQ(in_figure.position(), (std::pair{0.25, 0.5}));
    in_figure.set_color(Qt::red);
    EXPECT_EQ(in_figure.color(), QColor(Qt::red));
    // A second title replaces the first.
    Text second = figure.suptitle("Sample: S2");
    EXPECT_FALSE(title.exists());
    EXPECT_EQ(second.text(), "Sample: S2");
}

TEST(FigureDrawing, SpinesTakeColourAndWidth) {
    Figure figure(4, 3, 2);
    figure.axes(1).set_spines(Qt::red, 2.0);
    EXPECT_EQ(figure.axes(1).spine_color(), QColor(Qt::red));
    EXPECT_DOUBLE_EQ(figure.axes(1).spine_width(), 2.0);
    EXPECT_EQ(figure.axes(0).spine_color(), QColor(Qt::black));
    // The left border of the second subplot is drawn red (looked at between ticks).
    const auto [x_low, x_high] = figure.axes(1).xlim();
    const auto [y_low, y_high] = figure.axes(1).ylim();
    const double between_ticks = y_low + 0.45 * (y_high - y_low);
    // x_low is the left border of subplot 1, while subplot 0 keeps the default black.
    EXPECT_EQ(colour_at(figure, 1, x_low, between_ticks), QColor(Qt::red));
    EXPECT_EQ(colour_at(figure, 0, x_low, between_ticks), QColor(Qt::black));
}

TEST(FigureExport, SavesPngsOfTheFigureSizeTimesDpi) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    struct SizeCase {
        double width_in;
        double height_in;
        double dpi;
        QSize pixels;
    };
    // Pixels are inches times dpi: 6.4 × 50 = 320 and 4.8 × 50 = 240.
    const SizeCase cases[] = {{8, 10, 100, {800, 1000}}, {10, 5, 300, {3000, 1500}}, {6.4, 4.8, 50, {320, 240}}};
    for (const auto& c : cases) {
        Figure figure(c.width_in, c.height_in, 2);  // never shown
        figure.axes(0).plot(linspace(0, 10, 50), linspace(0, 1, 50));
        figure.suptitle("export");
        const auto path = std::filesystem::path(folder.path().toStdString()) / "figure.png";
        figure.save_png(path, c.dpi);
        QImage saved;
        ASSERT_TRUE(saved.load(QString::fromStdString(path.string()), "PNG"));
        EXPECT_EQ(saved.size(), c.pixels) << c.dpi;
        // Dots per metre times 0.0254 gives dots per inch, so the file must record the dpi it was
        // saved with.
        EXPECT_NEAR(saved.dotsPerMeterX() * 0.0254, c.dpi, 0.5);
    }
}

// Every channel differs from its neighbours and from pixel to pixel, so a swapped byte order, a
// lost alpha or a wrong row stride all show; the odd width leaves rows that are not word multiples.
QImage varied_image(QImage::Format format) {
    QImage image(37, 11, format);
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            image.setPixel(x, y, qRgba((x * 7) % 256, (y * 23) % 256, (x * y + 40) % 256, (x * 5 + y * 3) % 256));
        }
    }
    // 11811 and 3937 dots per metre are about 300 and 100 dpi; different values per axis show
    // whether the two were swapped.
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(3937);
    return image;
}

// A page as figures are: long runs of white, broken by a few lines of one colour and their edges.
QImage page_image(QImage::Format format) {
    QImage image(301, 211, format);
    image.fill(Qt::white);
    image.setDotsPerMeterX(11811);
    image.setDotsPerMeterY(3937);
    for (int x = 0; x < image.width(); ++x) {
        // A dark row and a translucent row just below it, stepping down every column and repeating
        // every 7 columns.
        image.setPixel(x, 100 + x % 7, qRgba(20, 20, 20, 255));
        image.setPixel(x, 101 + x % 7, qRgba(120, 120, 130, 200));
    }
    // One opaque blue column over the full height.
    for (int y = 0; y < image.height(); ++y) image.setPixel(150, y, qRgba(0, 0, 255, 255));
    return image;
}

TEST(FigureExport, PngFilesHoldTheImagePixelsAndResolutionExactly) {
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const auto path = std::filesystem::path(folder.path().toStdString()) / "pixels.png";
    std::vector<QImage> images;
    // Opaque 32-bit, alpha 32-bit and packed 24-bit formats each get both images.
    for (const QImage::Format format : {QImage::Format_RGB32, QImage::Format_ARGB32, QImage::Format_RGB888}) {
        images.push_back(varied_image(format));
        images.push_back(page_image(format));
    }
    for (const QImage& image : images) {
        write_png(image, path);
        QImage saved;
        ASSERT_TRUE(saved.load(QString::fromStdString(path.string()), "PNG")) << image.format();
        // The file has an alpha channel exactly when the source image has one.
        EXPECT_EQ(saved.hasAlphaChannel(), image.hasAlphaChannel()) << image.format();
        // Both are converted to ARGB32, so the pixels must match while the storage format may
        // differ.
        EXPECT_EQ(saved.convertToFormat(QImage::Format_ARGB32), image.convertToFormat(QImage::Format_ARGB32))
            << image.format() << ' ' << image.width();
        EXPECT_EQ(saved.dotsPerMeterX(), 11811) << image.format();
        EXPECT_EQ(saved.dotsPerMeterY(), 3937) << image.format();
    }
    // A null image cannot be written and raises WriteError.
    EXPECT_THROW(write_png(QImage(), path), WriteError);
}

TEST(FigureExport, MissingFolderIsAClearErrorAndWritesNothing) {
    QTemporaryDir folder;
    // Neither the Figures folder nor the file exists inside the fresh temporary folder.
    const auto missing = std::filesystem::path(folder.path().toStdString()) / "Figures" / "S1_isoGDGTs.png";
    Figure figure(4, 3);
    try {
        figure.save_png(missing, 100);
        FAIL() << "expected a WriteError";
    } catch (const WriteError& error) {
        EXPECT_NE(std::string(error.what()).find("does not exist"), std::string::npos) << error.what();
    }
    // Saving must not create the folder as a side effect.
    EXPECT_FALSE(std::filesystem::exists(missing.parent_path()));
}

TEST(FigureExport, ClosedFigureCanStillBeSaved) {
    QTemporaryDir folder;
    Figure figure(4, 3);
    show_and_wait(figure);
    // The figure can still be saved after its window is closed.
    figure.close();
    const auto path = std::filesystem::path(folder.path().toStdString()) / "closed.png";
    figure.save_png(path);
    EXPECT_TRUE(std::filesystem::exists(path));
}

TEST(FigureControls, TextBoxSubmitsTypedTextAndKeepsKeysFromTheFigure) {
    Figure figure(8, 10, 2);
    // The box is given as left, bottom, width and height fractions: on 800 × 1000 this is left 200
    // and top 1000 − 25 − 20 = 955; "10.0" is the initial text.
    TextBox start = figure.add_text_box({0.25, 0.025, 0.05, 0.02}, "Window start: ", "10.0");
    std::vector<std::string> keys;
    std::vector<std::string> submitted;
    figure.on_key_press([&](const KeyEvent& event) { keys.push_back(event.key); });
    start.on_submit([&](const std::string& text) { submitted.push_back(text); });
    show_and_wait(figure);

    QLineEdit* edit = start.widget();
    ASSERT_NE(edit, nullptr);
    EXPECT_EQ(edit->geometry(), QRect(200, 955, 40, 20));  // bottom-left origin fractions of 800 x 1000
    edit->setFocus();
    edit->selectAll();
    QTest::keyClicks(edit, "12.5");
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_EQ(submitted, (std::vector<std::string>{"12.5"}));
    EXPECT_EQ(start.text(), "12.5");
    // While the box has focus, typed keys, Return included, do not reach the figure's key
    // callback.
    EXPECT_TRUE(keys.empty()) << keys.front();
    // After Enter the figure has the keys again.
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_D);
    EXPECT_EQ(keys, (std::vector<std::string>{"d"}));
}

TEST(FigureControls, ButtonClicksCallBackAndAreNotCanvasClicks) {
    Figure figure(10, 5);
    // Placed by the same left, bottom, width and height fractions as text boxes.
    Button finished = figure.add_button({0.85, 0.02, 0.1, 0.04}, "Finished");
    int clicks = 0;
    int canvas_clicks = 0;
    finished.on_clicked([&] { ++clicks; });
    figure.on_mouse_press([&](const MouseEvent&) { ++canvas_clicks; });
    show_and_wait(figure);
    ASSERT_NE(finished.widget(), nullptr);
    EXPECT_EQ(finished.widget()->text(), "Finished");
    // A click on the button widget must not reach the canvas's press callbacks.
    QTest::mouseClick(finished.widget(), Qt::LeftButton);
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(canvas_clicks, 0);
    finished.set_visible(false);
    EXPECT_FALSE(finished.visible());
}

TEST(FigureControls, ButtonsTooNarrowForTheirTextGrowInsideTheWindow) {
    Figure figure(4, 3);
    // One box near the top-right corner and one near the bottom-left, both narrower than their
    // label.
    const Rect narrow_boxes[] = {{0.86, 0.965, 0.05, 0.02}, {0.01, 0.01, 0.05, 0.02}};
    for (const Rect& box : narrow_boxes) {
        Button button = figure.add_button(box, "Full window (Home)");
        const QRect placed = button.widget()->geometry();
        // The widget is grown to at least its size hint and kept inside the window.
        EXPECT_GE(placed.width(), button.widget()->sizeHint().width()) << box.left;
        EXPECT_GE(placed.height(), button.widget()->sizeHint().height()) << box.left;
        EXPECT_TRUE(QRect(QPoint(0, 0), figure.window()->size()).contains(placed)) << box.left;
    }
}

TEST(FigureControls, VisibleControlsAppearInTheExportedImage) {
    Figure figure(4, 3);
    Button button = figure.add_button({0.0, 0.0, 0.3, 0.1}, "Finished");
    button.widget()->setStyleSheet("background: #ff0000; border: 0;");
    // The centre of the box: x 0.15 × 400 = 60, and y measured from the top 300 − 0.05 × 300 =
    // 285.
    const QPoint centre(static_cast<int>(0.15 * 400), static_cast<int>(0.95 * 300));
    const QColor drawn = figure.to_image().pixelColor(centre);
    EXPECT_GT(drawn.red(), 120);
    EXPECT_LT(drawn.green(), 40);
    button.set_visible(false);
    EXPECT_EQ(figure.to_image().pixelColor(centre), QColor(Qt::white));
    // At 300 dpi the image is three times the default 100 dpi size, so the same point is at three
    // times the coordinates.
    EXPECT_EQ(figure.to_image(300).pixelColor(centre * 3), QColor(Qt::white));
}

TEST(FigureSetup, RejectsImpossibleSizes) {
    // Zero or negative inches and zero subplots are rejected with ValueError.
    EXPECT_THROW(Figure(0, 3), ValueError);
    EXPECT_THROW(Figure(4, -1), ValueError);
    EXPECT_THROW(Figure(4, 3, 0), ValueError);
    EXPECT_EQ(Figure(8, 10, 8).axes_count(), 8);
    EXPECT_EQ(Figure(8, 10).size_inches(), (std::pair{8.0, 10.0}));
}

}  // namespace
}  // namespace elutra::figure
