#pragma once
// Axis titles that fit their axis: a long title ("1292 · GDGT-4, GDGT-4'") on a short stacked
// subplot would otherwise run into its neighbours' titles.

#include <QString>

namespace elutra::figure::detail {

struct FittedLabel {
    QString text;
    int pixel_size = 0;
};

// The title as drawn along an axis of `room` pixels: whole on one line if it fits at some size down
// to `smallest_pixels`, else broken after " · " into two lines, else elided at the smallest size.
[[nodiscard]] FittedLabel fit_label(const QString& text, int pixel_size, int smallest_pixels, double room);

}  // namespace elutra::figure::detail
