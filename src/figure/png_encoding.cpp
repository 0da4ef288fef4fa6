#include "figure/png_encoding.hpp"

#include <png.h>
#include <zlib.h>

#include <csetjmp>
#include <new>
#include <utility>
#include <vector>

namespace elutra::figure::detail {
namespace {

class PngWriter {
public:
    PngWriter()
        : _png(png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr)),
          _info(_png != nullptr ? png_create_info_struct(_png) : nullptr) {
        if (_info == nullptr) {
            png_destroy_write_struct(&_png, nullptr);
            throw std::bad_alloc();
        }
        png_set_write_fn(_png, &_bytes, append, nullptr);
    }
    ~PngWriter() { png_destroy_write_struct(&_png, &_info); }
    PngWriter(const PngWriter&) = delete;
    PngWriter& operator=(const PngWriter&) = delete;

    [[nodiscard]] png_structp png() const { return _png; }
    [[nodiscard]] png_infop info() const { return _info; }
    [[nodiscard]] QByteArray& bytes() { return _bytes; }

private:
    static void append(png_structp png, png_bytep data, png_size_t size) {
        auto* bytes = static_cast<QByteArray*>(png_get_io_ptr(png));
        bool failed = false;
        try {
            bytes->append(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
        } catch (const std::bad_alloc&) {
            failed = true;
        }
        if (failed) png_error(png, "out of memory");  // leaves by longjmp, so not from inside the catch
    }

    png_structp _png;
    png_infop _info;
    QByteArray _bytes;
};

// One row as PNG wants it: R, G, B and, with alpha, A bytes, whatever the machine's byte order.
void pack_row(const QRgb* pixels, int width, bool alpha, std::vector<png_byte>& row) {
    png_byte* out = row.data();
    for (int x = 0; x < width; ++x) {
        const QRgb pixel = pixels[x];
        *out++ = static_cast<png_byte>(qRed(pixel));
        *out++ = static_cast<png_byte>(qGreen(pixel));
        *out++ = static_cast<png_byte>(qBlue(pixel));
        if (alpha) *out++ = static_cast<png_byte>(qAlpha(pixel));
    }
}

// libpng reports errors by longjmp to here: this function holds nothing that needs destroying.
// `pixels` is RGB32 or ARGB32; rows are packed one at a time into `row`, so no second image is made.
bool write_pixels(png_structp png, png_infop info, const QImage& pixels, bool alpha, std::vector<png_byte>& row) {
    if (setjmp(png_jmpbuf(png)) != 0) return false;
    png_set_IHDR(png, info, static_cast<png_uint_32>(pixels.width()), static_cast<png_uint_32>(pixels.height()), 8,
                 alpha ? PNG_COLOR_TYPE_RGB_ALPHA : PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    if (pixels.dotsPerMeterX() > 0 || pixels.dotsPerMeterY() > 0) {
        png_set_pHYs(png, info, static_cast<png_uint_32>(pixels.dotsPerMeterX()),
                     static_cast<png_uint_32>(pixels.dotsPerMeterY()), PNG_RESOLUTION_METER);
    }
    png_set_filter(png, PNG_FILTER_TYPE_BASE, PNG_FILTER_NONE);
    png_set_compression_level(png, 1);
    // A figure is mostly runs of one colour: run-length matching finds them in a third to two thirds
    // of the time of zlib's fastest general matching, for files of about the same size.
    png_set_compression_strategy(png, Z_RLE);
    png_write_info(png, info);
    for (int y = 0; y < pixels.height(); ++y) {
        pack_row(reinterpret_cast<const QRgb*>(pixels.constScanLine(y)), pixels.width(), alpha, row);
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    return true;
}

}  // namespace

std::optional<QByteArray> encode_png(const QImage& image) {
    if (image.isNull()) return std::nullopt;
    const bool alpha = image.hasAlphaChannel();
    // A figure's own format already, which converts nothing.
    const QImage pixels = image.convertToFormat(alpha ? QImage::Format_ARGB32 : QImage::Format_RGB32);
    std::vector<png_byte> row(static_cast<std::size_t>(pixels.width()) * (alpha ? 4 : 3));
    PngWriter writer;
    if (!write_pixels(writer.png(), writer.info(), pixels, alpha, row)) return std::nullopt;
    return std::move(writer.bytes());
}

}  // namespace elutra::figure::detail
