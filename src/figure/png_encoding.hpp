#pragma once
// Private to the figure layer: a figure as the bytes of a PNG file, encoded for speed.
//
// A figure is mostly flat white with thin lines. Rows written unfiltered at deflate's fastest level
// come out about as small as Qt's PNG writer makes them (it tries every row filter at the default
// level) in a quarter of the time; in a batch run that writer took about a third of the CPU.

#include <QByteArray>
#include <QImage>

#include <optional>

namespace elutra::figure::detail {

// The image's pixels as 8-bit RGB, or RGBA when it has an alpha channel, with its resolution; empty
// when the image is empty or the encoder fails.
[[nodiscard]] std::optional<QByteArray> encode_png(const QImage& image);

}  // namespace elutra::figure::detail
