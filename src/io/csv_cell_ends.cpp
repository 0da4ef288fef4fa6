/*
 * Builds 64-bit masks marking where a 64-byte block holds either of two bytes. It uses SSE2
 * compares where the compiler targets them and a byte loop otherwise. scan_line_breaks uses these
 * masks to count newlines and to detect any double quote in a text, sending the tail shorter than
 * a block through the byte loop.
 */
#include "io/csv_cell_ends.hpp"

#include <algorithm>
#include <bit>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace elutra::io {

std::uint64_t byte_mask_portable(const char* block, std::size_t size, char first, char second) {
    std::uint64_t mask = 0;
    for (std::size_t i = 0; i < std::min(size, mask_block_size); ++i) {
        // The bool becomes 0 or 1 before the shift, so bit i mirrors byte i; with size 3, only
        // bits 0 to 2 can be set.
        mask |= static_cast<std::uint64_t>(block[i] == first || block[i] == second) << i;
    }
    return mask;
}

#if defined(__SSE2__)

std::uint64_t byte_mask(const char* block, char first, char second) {
    const __m128i firsts = _mm_set1_epi8(first);
    const __m128i seconds = _mm_set1_epi8(second);
    std::uint64_t mask = 0;
    for (std::size_t lane = 0; lane < mask_block_size; lane += 16) {
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(block + lane));
        const __m128i hits = _mm_or_si128(_mm_cmpeq_epi8(bytes, firsts), _mm_cmpeq_epi8(bytes, seconds));
        // movemask yields 16 bits, one per byte, and shifting by lane places the four 16-byte
        // groups at bits 0, 16, 32 and 48.
        mask |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(hits))) << lane;
    }
    return mask;
}

#else

std::uint64_t byte_mask(const char* block, char first, char second) {
    return byte_mask_portable(block, mask_block_size, first, second);
}

#endif

namespace {

void add_block(LineBreaks& found, std::uint64_t line_breaks, std::uint64_t quotes) {
    found.count += static_cast<std::size_t>(std::popcount(line_breaks));
    found.quote = found.quote || quotes != 0;
}

}  // namespace

LineBreaks scan_line_breaks(std::string_view text) {
    LineBreaks found;
    std::size_t at = 0;
    for (; at + mask_block_size <= text.size(); at += mask_block_size) {
        const char* const block = text.data() + at;
        // Passing the same byte twice makes each mask match that single byte.
        add_block(found, byte_mask(block, '\n', '\n'), byte_mask(block, '"', '"'));
    }
    const char* const rest = text.data() + at;
    const std::size_t size = text.size() - at;
    add_block(found, byte_mask_portable(rest, size, '\n', '\n'), byte_mask_portable(rest, size, '"', '"'));
    return found;
}

}  // namespace elutra::io
