#pragma once
// The analysis window on the user's screen: its size, where its legend and key help go, and the key
// help itself.

#include <string_view>

#include <QRect>
#include <QSize>

namespace elutra::analysis {

// The saved figure's page, 8 x 10 inches, and the window's size where the screen has room for it.
inline constexpr QSize page_pixels{800, 1000};

// The window's size: the page where the screen has room for it, else the screen's free area
// (`available`, without task bars) less the window frame, down to a smallest usable size.
[[nodiscard]] QSize window_pixels(const QRect& available);
// The same for the primary screen; the preferred size when there is none.
[[nodiscard]] QSize window_pixels_on_screen();

// Figure fractions of the rows above the subplots: the key help and the legend (their tops).
inline constexpr double key_help_top = 0.94;
inline constexpr double legend_top = 0.915;

// One line naming what the mouse and every key of the window do.
[[nodiscard]] std::string_view key_help_text();

}  // namespace elutra::analysis
