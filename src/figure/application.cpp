#include "figure/application.hpp"

#include "io/error.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>

#include <cstdlib>
#include <string_view>

namespace elutra::figure {
namespace {

std::string environment_value(const char* name) {
    const char* value = std::getenv(name);
    return value == nullptr ? std::string() : std::string(value);
}

// The reason a platform plugin (named as in QT_QPA_PLATFORM, arguments after ':' ignored)
// cannot show windows, or nothing when it can.
std::optional<std::string> platform_problem(std::string_view platform, const DisplayEnvironment& environment) {
    platform = platform.substr(0, platform.find(':'));
    if (platform == "xcb") {
        return environment.display.empty() ? std::optional<std::string>("DISPLAY is not set") : std::nullopt;
    }
    if (platform.starts_with("wayland")) {
        return environment.wayland_display.empty() ? std::optional<std::string>("WAYLAND_DISPLAY is not set")
                                                   : std::nullopt;
    }
    return std::nullopt;  // offscreen, minimal, vnc, eglfs, ...: they need no display server
}

}  // namespace

DisplayEnvironment DisplayEnvironment::current() {
    return {environment_value("QT_QPA_PLATFORM"), environment_value("DISPLAY"), environment_value("WAYLAND_DISPLAY")};
}

std::optional<std::string> missing_display(const DisplayEnvironment& environment) {
    if (environment.qpa_platform.empty()) {
        if (environment.display.empty() && environment.wayland_display.empty()) {
            return "neither DISPLAY nor WAYLAND_DISPLAY is set";
        }
        return std::nullopt;
    }
    // A list such as "wayland;xcb" is tried in order: one usable platform is enough.
    std::optional<std::string> problem;
    std::string_view platforms = environment.qpa_platform;
    while (!platforms.empty()) {
        const auto end = platforms.find(';');
        problem = platform_problem(platforms.substr(0, end), environment);
        if (!problem) {
            return std::nullopt;
        }
        platforms = end == std::string_view::npos ? std::string_view() : platforms.substr(end + 1);
    }
    return "QT_QPA_PLATFORM is " + environment.qpa_platform + " and " + problem.value_or("it names no platform");
}

void require_display(const std::string& work) {
    if (const auto problem = missing_display(DisplayEnvironment::current())) {
        throw Error(work + " opens interactive windows and needs a display, but " + *problem +
                    ". Run it in a desktop session, or under a virtual display (for example xvfb-run).");
    }
}

void ensure_application() {
    if (QCoreApplication::instance() == nullptr) {
        // QApplication keeps references to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "elutra";
        static char* argv[] = {name, nullptr};
        // Deliberately never destroyed: tearing a QApplication down among the static
        // destructors at process exit crashes inside Qt's input-device registry.
        [[maybe_unused]] static auto* const app = new QApplication(argc, argv);
        return;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        throw Error("Figures need a Qt widget application, but a non-widget application object exists.");
    }
}

void process_events(double seconds) {
    ensure_application();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (seconds <= 0.0) {
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000.0), &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace elutra::figure
