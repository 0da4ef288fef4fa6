#pragma once
// Where the cells of quote-free CSV text end, at commas and line breaks, found 64 bytes at a time
// with vector compares (a byte-by-byte loop where those are not available).

#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

namespace elutra::io {

inline constexpr std::size_t mask_block_size = 64;

// Bit i is set where block[i] is first or second. Reads mask_block_size bytes.
std::uint64_t byte_mask(const char* block, char first, char second);
// The same byte by byte for the first size bytes (at most mask_block_size); the other bits are clear.
std::uint64_t byte_mask_portable(const char* block, std::size_t size, char first, char second);

struct LineBreaks {
    std::size_t count = 0;  // of '\n'
    bool quote = false;     // whether the text holds a '"'
};
LineBreaks scan_line_breaks(std::string_view text);

// The cell ends of a text, asked for from left to right.
class CellEnds {
public:
    explicit CellEnds(std::string_view text) : _text(text) {
        if (!text.empty()) load(0);
    }

    // The first ',' or '\n' at or after p (within the text), or the end of the text.
    const char* next(const char* p) {
        auto at = static_cast<std::size_t>(p - _text.data());
        for (;;) {
            if (at - _block >= mask_block_size) {
                if (at >= _text.size()) return _text.data() + _text.size();
                load(at);
            }
            const std::uint64_t ahead = _mask >> (at - _block);
            if (ahead != 0) return _text.data() + at + std::countr_zero(ahead);
            at = _block + mask_block_size;
        }
    }

private:
    void load(std::size_t at) {
        _block = at;
        const std::size_t left = _text.size() - at;
        _mask = left >= mask_block_size ? byte_mask(_text.data() + at, ',', '\n')
                                   : byte_mask_portable(_text.data() + at, left, ',', '\n');
    }

    std::string_view _text;
    std::size_t _block = 0;  // where the masked bytes start
    std::uint64_t _mask = 0;
};

}  // namespace elutra::io
