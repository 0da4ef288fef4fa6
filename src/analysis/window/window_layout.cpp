/*
 * Sizes the analysis window from the screen's free area and supplies the one-line key help shown
 * above the subplots.
 */
#include "analysis/window/window_layout.hpp"

#include <algorithm>

#include <QGuiApplication>
#include <QScreen>

namespace elutra::analysis {
namespace {

constexpr QSize smallest{480, 400};
constexpr QSize frame{16, 48};  // window borders and title bar

}  // namespace

// Each side is the page size capped by the free area less the frame, then raised to the smallest
// size: a 1366x728 free area gives min(800, 1350) = 800 by min(1000, 680) = 680.
QSize window_pixels(const QRect& available) {
    return {std::max(smallest.width(), std::min(page_pixels.width(), available.width() - frame.width())),
            std::max(smallest.height(), std::min(page_pixels.height(), available.height() - frame.height()))};
}

QSize window_pixels_on_screen() {
    const QScreen* screen = QGuiApplication::primaryScreen();
    return screen != nullptr ? window_pixels(screen->availableGeometry()) : page_pixels;
}

std::string_view key_help_text() {
    return "Click: pick peak \u00b7 Enter: finish \u00b7 d: undo \u00b7 r: reset trace \u00b7 t: reset all \u00b7 "
           "w: window boxes \u00b7 \u2191/\u2193: trace \u00b7 Home: full view \u00b7 wheel: zoom \u00b7 drag: pan";
}

}  // namespace elutra::analysis
