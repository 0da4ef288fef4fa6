// The vector scan of cell ends must find what a byte-by-byte scan finds, wherever the bytes sit.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "io/csv_cell_ends.hpp"

namespace elutra::io {
namespace {

// Commas, line breaks, CRs and digits, with bytes above 127 that signed compares could confuse.
std::string random_bytes(std::size_t size, unsigned seed) {
    static const std::string alphabet = ",\n\r0123456789.-\"\xEF\xBB\xBF\x80\xFF a";
    std::mt19937 random(seed);
    // The fixed seed makes every run draw the same bytes, so a failing offset can be reproduced.
    std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
    std::string bytes(size, ' ');
    for (char& byte : bytes) byte = alphabet[pick(random)];
    return bytes;
}

TEST(CsvCellEnds, VectorAndPortableMasksAgree) {
    const std::string bytes = random_bytes(4096, 1);
    // The pairs cover two different ends, the same byte given twice, two bytes above 127, and a
    // quote with a letter.
    const std::vector<std::pair<char, char>> pairs = {{',', '\n'}, {'\n', '\n'}, {'\xFF', '\x80'}, {'"', 'a'}};
    for (const auto& [first, second] : pairs) {
        // Stepping by 7 rather than by whole blocks makes the block start at many different
        // offsets within the text.
        for (std::size_t at = 0; at + mask_block_size <= bytes.size(); at += 7) {
            ASSERT_EQ(byte_mask(bytes.data() + at, first, second),
                      byte_mask_portable(bytes.data() + at, mask_block_size, first, second))
                << "at " << at << " for " << int(first) << ", " << int(second);
        }
    }
}

TEST(CsvCellEnds, PortableMaskStopsAtTheGivenSize) {
    const std::string commas(mask_block_size, ',');
    EXPECT_EQ(byte_mask_portable(commas.data(), 0, ',', '\n'), 0u);
    // Bit i stands for byte i, so five commas set the low five bits and leave the rest zero.
    EXPECT_EQ(byte_mask_portable(commas.data(), 5, ',', '\n'), 0b11111u);
    // A full block of commas sets every bit of the 64-bit mask.
    EXPECT_EQ(byte_mask_portable(commas.data(), mask_block_size, ',', '\n'), ~std::uint64_t{0});
}

TEST(CsvCellEnds, LineBreaksAndQuotesFoundAtEveryLength) {
    const std::string bytes = random_bytes(300, 2);
    // Every length from 0 to 300 is tried, so the text ends at each position in a block, including
    // right on a block boundary.
    for (std::size_t size = 0; size <= bytes.size(); ++size) {
        const std::string_view text(bytes.data(), size);
        const LineBreaks found = scan_line_breaks(text);
        ASSERT_EQ(found.count, static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'))) << "size " << size;
        ASSERT_EQ(found.quote, text.find('"') != std::string_view::npos) << "size " << size;
    }
}

TEST(CsvCellEnds, WalkFindsEveryEndAcrossBlocks) {
    // Sizes just under, at and over 64 put the text's end at and around a block boundary.
    for (const std::size_t size : {0u, 1u, 63u, 64u, 65u, 200u, 1000u}) {
        const std::string text = random_bytes(size, static_cast<unsigned>(size) + 3);
        CellEnds ends(text);
        const char* p = text.data();
        const char* const end = text.data() + text.size();
        while (p != end) {
            // The expected end is the first comma or line break at or after p, or the text's end
            // when there is none.
            const char* const expected = std::find_if(p, end, [](char c) { return c == ',' || c == '\n'; });
            ASSERT_EQ(ends.next(p), expected) << "size " << size << " from " << (p - text.data());
            // The walk resumes one byte past each end found; the text's end closes the loop.
            p = expected == end ? end : expected + 1;
        }
    }
    // A long cell: the walk steps over whole blocks without an end.
    const std::string long_cell = std::string(150, 'x') + ",y";
    CellEnds ends(long_cell);
    // From the start, the first end is the comma at offset 150, past two whole blocks of x.
    EXPECT_EQ(ends.next(long_cell.data()), long_cell.data() + 150);
    // From y there is no comma or line break, so next returns the end of the text.
    EXPECT_EQ(ends.next(long_cell.data() + 151), long_cell.data() + long_cell.size());
}

}  // namespace
}  // namespace elutra::io
