/*
 * Checks missing_display, which predicts from three environment variables whether Qt would find no
 * display, against a table of cases. Each expected problem is the exact message, and std::nullopt
 * means a display is available.
 */
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "figure/application.hpp"

namespace elutra::figure {
namespace {

TEST(DisplayCheck, TellsWhenQtWouldFindNoDisplay) {
    struct Case {
        DisplayEnvironment environment;  // QT_QPA_PLATFORM, DISPLAY, WAYLAND_DISPLAY
        std::optional<std::string> problem;
    };
    // An empty platform accepts either display variable, offscreen and minimal need none, xcb
    // needs DISPLAY and wayland needs WAYLAND_DISPLAY.
    const Case cases[] = {
        {{"", "", ""}, "neither DISPLAY nor WAYLAND_DISPLAY is set"},
        {{"", ":0", ""}, std::nullopt},
        {{"", "", "wayland-0"}, std::nullopt},
        {{"offscreen", "", ""}, std::nullopt},
        {{"minimal", "", ""}, std::nullopt},
        {{"xcb", "", "wayland-0"}, "QT_QPA_PLATFORM is xcb and DISPLAY is not set"},
        {{"xcb:nomitshm", ":99", ""}, std::nullopt},
        {{"wayland", ":0", ""}, "QT_QPA_PLATFORM is wayland and WAYLAND_DISPLAY is not set"},
        {{"wayland;xcb", ":0", ""}, std::nullopt},  // the second choice has its display
        {{"wayland;xcb", "", ""}, "QT_QPA_PLATFORM is wayland;xcb and DISPLAY is not set"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(missing_display(c.environment), c.problem)
            << c.environment.qpa_platform << " / " << c.environment.display << " / " << c.environment.wayland_display;
    }
}

}  // namespace
}  // namespace elutra::figure
