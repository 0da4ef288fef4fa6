// Texts long enough to be parsed in chunks on several threads must read exactly as the one-pass
// parser of quoted text reads them: same rows, the same doubles bit for bit, the same errors.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "io/csv_reader.hpp"
#include "io/error.hpp"
#include "temp_folder.hpp"

namespace elutra::io {
namespace {

// Cells of every shape the number reader meets: short decimals, and forms the quick path must
// leave to the general one (exponents, blanks, signs, NA, too many digits, words, inf).
std::string random_cell(std::mt19937& random) {
    static const std::vector<std::string> odd = {"",     "NA",   " 2.5 ", "+4",    "1e3",   "-0",  "-0.0",
                                                 "5.",   ".5",   "-inf",  "nan",   "1e400", "007",
                                                 "9007199254740993",      "9007199254740992.5", "12345678901234567890",
                                                 "0.0000000000000000000001", "0.00000000000000000000001"};
    std::uniform_int_distribution<int> pick(0, 9);
    if (pick(random) == 0) {
        return odd[std::uniform_int_distribution<std::size_t>(0, odd.size() - 1)(random)];
    }
    std::string cell = pick(random) < 3 ? "-" : "";
    const int whole = std::uniform_int_distribution<int>(1, 12)(random);
    const int fraction = std::uniform_int_distribution<int>(0, 10)(random);
    for (int i = 0; i < whole; ++i) cell += static_cast<char>('0' + pick(random));
    if (fraction > 0) cell += '.';
    for (int i = 0; i < fraction; ++i) cell += static_cast<char>('0' + pick(random));
    return cell;
}

// Header "t,a,b,c" then rows over about 13 MB (several chunks), with blank lines, CRLF ends,
// short rows and an unread column; c holds a word once, deep in the text.
std::string long_text() {
    std::mt19937 random(29);
    std::string text = "t,a,b,c\n";
    for (int row = 0; text.size() < (std::size_t{13} << 20); ++row) {
        text += random_cell(random) + ',' + random_cell(random) + ",skipped," + random_cell(random);
        if (row % 1000 == 999) text.resize(text.rfind(','));  // a short row
        if (row == 150000) text += "word";
        text += row % 7 == 0 ? "\r\n" : "\n";
        if (row % 5000 == 0) text += "\n";
    }
    return text;
}

CsvReadOptions without_b() {
    CsvReadOptions options;
    options.keep_column = [](std::string_view name) { return name != "b"; };
    return options;
}

std::vector<std::uint64_t> bits(const std::vector<double>& values) {
    std::vector<std::uint64_t> result;
    for (const double value : values) result.push_back(std::bit_cast<std::uint64_t>(value));
    return result;
}

TEST(CsvLongText, ChunksReadAsOnePass) {
    const std::string text = long_text();
    // A quote anywhere in the rows sends the text through the one-pass parser.
    const std::string quoted = text + "\"1\",2,x,3\n";
    const CsvTable chunked = parse_csv(text, without_b());
    const CsvTable one_pass = parse_csv(quoted, without_b());

    ASSERT_EQ(chunked.names(), (std::vector<std::string>{"t", "a", "c"}));
    ASSERT_EQ(chunked.row_count + 1, one_pass.row_count);
    ASSERT_GT(chunked.row_count, 250000u);
    for (const std::string name : {"t", "a"}) {
        std::vector<double> expected = one_pass.find(name)->numbers;
        ASSERT_EQ(expected.size(), one_pass.row_count) << name << " was read as text";
        expected.pop_back();
        EXPECT_EQ(bits(chunked.find(name)->numbers), bits(expected)) << name;
    }
    const CsvColumn* words = chunked.find("c");
    ASSERT_TRUE(words->is_text);
    std::vector<std::string> expected = one_pass.find("c")->texts;
    expected.pop_back();
    EXPECT_EQ(words->texts, expected);
}

TEST(CsvLongText, ErrorsNameTheirLineInAnyChunk) {
    std::string text = "t,a\n";
    // Line 1,500,001 (a late chunk's; the header is line 1) has a cell too many.
    for (int row = 0; row < 2000000; ++row) {
        text += row == 1499999 ? "1,2,3\n" : row % 10 == 0 ? "\n" : "1.25,-3\n";
    }
    try {
        parse_csv(text, {}, "long.csv");
        FAIL() << "a row with three cells was accepted";
    } catch (const ParseError& error) {
        EXPECT_STREQ(error.what(), "Expected 2 fields on line 1500001 of long.csv, saw 3");
    }
}

// A quoted cell holding a line break, placed where a chunk would end (mid-text) or in the first or
// last rows: the row stays whole, and lines after it are still numbered as the file has them.
TEST(CsvLongText, QuotedLineBreakAnywhereKeepsRowsAndLineNumbers) {
    constexpr int rows = 700000;  // about 10 MB: two chunks at least
    for (const int quoted_row : {0, rows / 2, rows - 1}) {
        std::string text = "t,label\n";
        for (int row = 0; row < rows; ++row) {
            text += row == quoted_row ? "2.5,\"a\nb\"\n" : "1.25,unquoted\n";
        }
        CsvReadOptions options;
        options.text_columns = {"label"};
        const CsvTable table = parse_csv(text, options);
        ASSERT_EQ(table.row_count, static_cast<std::size_t>(rows)) << quoted_row;
        const auto& labels = table.find("label")->texts;
        EXPECT_EQ(labels[static_cast<std::size_t>(quoted_row)], "a\nb") << quoted_row;
        EXPECT_EQ(table.find("t")->numbers[static_cast<std::size_t>(quoted_row)], 2.5) << quoted_row;
        EXPECT_EQ(std::count(labels.begin(), labels.end(), "unquoted"), rows - 1) << quoted_row;

        // The header is line 1 and the quoted row takes two lines.
        text += "1,2,3\n";
        EXPECT_EQ(elutra::testing::error_message([&] { parse_csv(text, options, "long.csv"); }),
                  "Expected 2 fields on line " + std::to_string(rows + 3) + " of long.csv, saw 3")
            << quoted_row;
    }
}

TEST(CsvLongText, RowLimitHoldsOverLongTexts) {
    const std::string text = long_text();
    CsvReadOptions options = without_b();
    options.max_rows = 250000;
    const CsvTable limited = parse_csv(text, options);
    const CsvTable whole = parse_csv(text, without_b());
    ASSERT_EQ(limited.row_count, 250000u);
    ASSERT_EQ(whole.find("a")->numbers.size(), whole.row_count);
    std::vector<double> expected = whole.find("a")->numbers;
    expected.resize(250000);
    EXPECT_EQ(bits(limited.find("a")->numbers), bits(expected));
}

}  // namespace
}  // namespace elutra::io
