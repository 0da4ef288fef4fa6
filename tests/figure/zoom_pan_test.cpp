#include <gtest/gtest.h>

#include "figure/screen_fit.hpp"
#include "figure/zoom_pan.hpp"

#include <cmath>

namespace elutra::figure {
namespace {

TEST(Zoomed, KeepsTheAnchorInPlaceAndStopsAtTheNarrowestView) {
    struct Case {
        View view;
        double anchor;
        double steps;
        View expected;
    };
    const Case cases[] = {
        {{10.0, 30.0}, 20.0, 1.0, {12.0, 28.0}},              // in, around the middle
        {{10.0, 30.0}, 10.0, 1.0, {10.0, 26.0}},              // in at the left edge: it stays put
        {{10.0, 30.0}, 25.0, -1.0, {6.25, 31.25}},            // out: 20 / 0.8 wide, 3/4 of it left of 25
        {{10.0, 30.0}, 20.0, 40.0, {19.975, 20.025}},         // as narrow as allowed, no narrower
        {{0.0, 6.0}, 3.0, 0.0, {0.0, 6.0}},                   // no step: no change
    };
    for (const Case& c : cases) {
        const View got = zoomed(c.view, c.anchor, c.steps, 0.05);
        EXPECT_NEAR(got.first, c.expected.first, 1e-9) << c.anchor << " " << c.steps;
        EXPECT_NEAR(got.second, c.expected.second, 1e-9) << c.anchor << " " << c.steps;
    }
}

MouseEvent mouse_at(double x, double y, MouseButton button = MouseButton::left, int axes = 0) {
    MouseEvent event;
    event.axes = axes;
    event.pixel = QPointF(x, y);
    event.button = button;
    return event;
}

TEST(ClickOrDrag, APressThatStaysIsAClickOneThatWandersIsADrag) {
    ClickOrDrag gesture;
    gesture.press(mouse_at(100, 100));
    EXPECT_FALSE(gesture.move(mouse_at(102, 102)));  // within the threshold: still a click
    const auto click = gesture.release();
    ASSERT_TRUE(click);
    EXPECT_EQ(click->pixel, QPointF(100, 100));
    EXPECT_FALSE(gesture.release()) << "one press, one click";

    gesture.press(mouse_at(100, 100));
    const auto first = gesture.move(mouse_at(110, 100));
    ASSERT_TRUE(first);
    EXPECT_EQ(first->from, QPointF(100, 100));
    EXPECT_EQ(first->to, QPointF(110, 100));
    const auto second = gesture.move(mouse_at(130, 101));
    ASSERT_TRUE(second);
    EXPECT_EQ(second->from, QPointF(110, 100)) << "each step starts where the last ended";
    EXPECT_FALSE(gesture.release()) << "a drag is no click";

    gesture.press(mouse_at(100, 100, MouseButton::right));
    EXPECT_FALSE(gesture.move(mouse_at(150, 100, MouseButton::right))) << "only the left button pans";
    EXPECT_TRUE(gesture.release());
    gesture.press(mouse_at(100, 100, MouseButton::left, -1));
    EXPECT_FALSE(gesture.move(mouse_at(150, 100))) << "a press outside the plots pans nothing";
}

TEST(SizeForScreen, GrowsOrShrinksToTheScreenKeepingProportions) {
    struct Case {
        QSize design;
        QRect available;
    };
    const Case cases[] = {
        {{1000, 500}, {0, 0, 1366, 728}},    // a laptop with its task bar
        {{800, 1000}, {0, 0, 1366, 728}},    // a tall design on a wide, low screen
        {{640, 480}, {0, 0, 3840, 2100}},    // a small design on a large screen grows
        {{1000, 500}, {1920, 0, 1280, 1024}} // a second screen to the right
    };
    for (const Case& c : cases) {
        const QSize size = size_for_screen(c.design, c.available);
        EXPECT_LE(size.width(), c.available.width()) << c.available.width();
        EXPECT_LE(size.height(), c.available.height()) << c.available.width();
        EXPECT_NEAR(static_cast<double>(size.width()) / size.height(),
                    static_cast<double>(c.design.width()) / c.design.height(), 0.01);
        // It uses the room: one side takes 90 % of the screen's.
        EXPECT_TRUE(size.width() >= 0.89 * c.available.width() || size.height() >= 0.89 * c.available.height())
            << size.width() << "x" << size.height();
    }
}

}  // namespace
}  // namespace elutra::figure
