#pragma once
// Figure windows sized to the screen they open on: a figure designed at some size grows or shrinks,
// keeping its proportions, to fill most of the available screen area, so it neither overflows a
// small laptop screen nor stays a postage stamp on a large one. The window stays resizable.

#include <QRect>
#include <QSize>

class QWidget;

namespace elutra::figure {

// The largest size with the design's proportions that fits in 90 % of the available area.
[[nodiscard]] QSize size_for_screen(QSize design, const QRect& available);

// Resizes the window to size_for_screen() of its screen's available geometry and centres it there.
void fit_to_screen(QWidget* window, QSize design);

}  // namespace elutra::figure
