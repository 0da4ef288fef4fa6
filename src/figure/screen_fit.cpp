/*
 * Scales a figure's design size by a single factor so the window fills most of its screen's free
 * area, then centres the window there. size_for_screen is plain arithmetic, and fit_to_screen
 * finds the window's screen, or else the primary one, and applies the result.
 */
#include "figure/screen_fit.hpp"

#include <QGuiApplication>
#include <QScreen>
#include <QWidget>

#include <algorithm>
#include <cmath>

namespace elutra::figure {
namespace {

constexpr double screen_share = 0.9;  // room left for the window frame and the task bar

}  // namespace

QSize size_for_screen(QSize design, const QRect& available) {
    // An empty design or area gives no ratio to scale by, so the design comes back unchanged.
    if (design.isEmpty() || available.isEmpty()) {
        return design;
    }
    // The smaller ratio decides, so both sides fit: a 1000×800 design on 1920×1080 gives 0.9 ×
    // min(1.92, 1.35) = 1.215, so 1215×972.
    const double scale = screen_share * std::min(static_cast<double>(available.width()) / design.width(),
                                                 static_cast<double>(available.height()) / design.height());
    return {static_cast<int>(std::floor(design.width() * scale)), static_cast<int>(std::floor(design.height() * scale))};
}

void fit_to_screen(QWidget* window, QSize design) {
    const QScreen* screen = window->screen() != nullptr ? window->screen() : QGuiApplication::primaryScreen();
    // Without any screen, the window keeps its geometry.
    if (screen == nullptr) {
        return;
    }
    const QRect available = screen->availableGeometry();
    QRect frame(QPoint(), size_for_screen(design, available));
    frame.moveCenter(available.center());
    window->setGeometry(frame);
}

}  // namespace elutra::figure
