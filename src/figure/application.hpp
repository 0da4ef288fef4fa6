#pragma once
// The Qt application that serves figure windows, and time-boxed event processing.

#include <optional>
#include <string>

namespace elutra::figure {

// What decides whether Qt finds a display: QT_QPA_PLATFORM, DISPLAY and WAYLAND_DISPLAY.
struct DisplayEnvironment {
    std::string qpa_platform;
    std::string display;
    std::string wayland_display;

    static DisplayEnvironment current();
};

// Why no window can be shown with this environment, or nothing when a display is there. Qt ends
// the process (abort) when it makes its application without one, so callers ask first.
std::optional<std::string> missing_display(const DisplayEnvironment& environment);

// Throws Error when no window can be shown: "{work} opens interactive windows and needs a
// display, but ..." with the way to run it anyway.
void require_display(const std::string& work);

// Makes sure a QApplication exists, creating one (kept for the rest of the process)
// when the caller has none. Throws Error when a non-widget application object exists,
// since windows cannot live in it.
void ensure_application();

// Serves window events for the given number of seconds, then returns. Pending redraws
// are done within that time. Zero or less processes what is pending and returns.
void process_events(double seconds);

}  // namespace elutra::figure
