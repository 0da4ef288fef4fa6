/*
 * Checks the CSV reader, the header namer, the text decoder and the writer against small literal
 * texts and temporary files. The reader's cases cover quoting, blank lines, mixed line ends, short
 * rows, missing and special numbers, and column and row limits. Text columns arise either because
 * a cell holds a word or because a column is requested by name. The decoding cases check how
 * byte-order marks pick UTF-8 or UTF-16 and what is dropped from broken input. The writer's output
 * is checked byte for byte and read back through the parser.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>
#include <utility>

#include "utf16_text.hpp"
#include "io/csv_reader.hpp"
#include "io/csv_writer.hpp"
#include "io/error.hpp"
#include "io/text.hpp"

namespace elutra::io {
namespace {
using testing::utf16;

TEST(CsvHeader, NamesBlankAndRepeatedColumns) {
    struct Case {
        std::vector<std::string> raw;
        std::vector<std::string> expected;
    };
    // A blank header at index i is named "Unnamed: i"; a repeated name gets .1, .2 and so on,
    // skipping any name already in the header.
    const Case cases[] = {
        {{"a", "b"}, {"a", "b"}},
        {{"", "b", ""}, {"Unnamed: 0", "b", "Unnamed: 2"}},
        {{"a", "a", "a"}, {"a", "a.1", "a.2"}},
        // A generated name that collides with a later real header is bumped again.
        {{"a", "a", "a.1"}, {"a", "a.1", "a.1.1"}},
        // ...and with an earlier real header too.
        {{"a", "a.1", "a"}, {"a", "a.1", "a.1.1"}},
        {{"1302", "1302.0", "1302"}, {"1302", "1302.0", "1302.1"}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(dedup_header_names(c.raw), c.expected);
    }
}

TEST(CsvReader, ParsesNumbersQuotesBlanksAndLineEnds) {
    // The byte-order mark is stripped from the first name, the blank fourth header becomes
    // "Unnamed: 3", the repeated 744.0 becomes 744.0.1, and the blank CRLF line is skipped,
    // leaving three rows.
    const std::string text =
        "\xEF\xBB\xBFRT (min),744.0,\"note, quoted\",,744.0\r\n"
        "0.5,1e3,\"say \"\"hi\"\"\",7,  2.5 \r\n"
        "\r\n"
        "1.0,,\"two\nlines\",NA,-inf\r\n"
        "1.5,+4\n";
    CsvReadOptions options;
    // Asking for the quoted column as text keeps its cells, which are not numbers, as written.
    options.text_columns = {"note, quoted"};
    const CsvTable table = parse_csv(text, options);

    ASSERT_EQ(table.names(), (std::vector<std::string>{"RT (min)", "744.0", "note, quoted", "Unnamed: 3", "744.0.1"}));
    ASSERT_EQ(table.row_count, 3u);
    EXPECT_EQ(table.find("RT (min)")->numbers, (std::vector<double>{0.5, 1.0, 1.5}));

    const auto& signal = table.find("744.0")->numbers;
    EXPECT_EQ(signal[0], 1000.0);
    EXPECT_TRUE(std::isnan(signal[1]));  // empty cell
    // "+4" reads as 4.
    EXPECT_EQ(signal[2], 4.0);

    // The third row is short, so this text column gets an empty string where a number column gets
    // NaN.
    EXPECT_EQ(table.find("note, quoted")->texts, (std::vector<std::string>{"say \"hi\"", "two\nlines", ""}));
    EXPECT_TRUE(std::isnan(table.find("Unnamed: 3")->numbers[1]));  // "NA"
    EXPECT_TRUE(std::isnan(table.find("Unnamed: 3")->numbers[2]));  // short row
    // Spaces around "  2.5 " are trimmed.
    EXPECT_EQ(table.find("744.0.1")->numbers[0], 2.5);
    EXPECT_EQ(table.find("744.0.1")->numbers[1], -INFINITY);
}

TEST(CsvReader, ColumnsHoldingWordsStayText) {
    // "S2" is not a number, so the whole Sample Name column is text and "001" keeps its zeros;
    // GDGT-0 stays numeric despite its empty cell.
    const CsvTable table = parse_csv("Sample Name,GDGT-0\n001,12.5\nS2,\n");
    const CsvColumn* names = table.find("Sample Name");
    ASSERT_TRUE(names->is_text);
    EXPECT_EQ(names->texts, (std::vector<std::string>{"001", "S2"}));
    EXPECT_FALSE(table.find("GDGT-0")->is_text);
}

TEST(CsvReader, RequestedTextColumnsKeepDigitsAsWritten) {
    CsvReadOptions options;
    options.text_columns = {"Sample Name"};
    // Every cell here would read as a number, but a requested text column keeps "1" and "010" as
    // written.
    const CsvTable table = parse_csv("Sample Name,x\n1,1\n010,2\n", options);
    EXPECT_EQ(table.find("Sample Name")->texts, (std::vector<std::string>{"1", "010"}));
}

TEST(CsvReader, ReadsOnlyWhatIsAsked) {
    const std::string text = "t,a,b\n1,2,3\n4,5,6\n7,8,9\n";
    CsvReadOptions options;
    // max_rows stops after two data rows, and keep_column drops "a" from both the names and the
    // stored columns.
    options.max_rows = 2;
    options.keep_column = [](std::string_view name) { return name != "a"; };
    const CsvTable table = parse_csv(text, options);
    EXPECT_EQ(table.names(), (std::vector<std::string>{"t", "b"}));
    EXPECT_EQ(table.find("b")->numbers, (std::vector<double>{3, 6}));
}

TEST(CsvReader, RejectsMalformedRowsNamingTheLine) {
    try {
        parse_csv("a,b\n1,2\n1,2,3\n", {}, "s1.csv");
        FAIL() << "expected a parse error";
    } catch (const ParseError& error) {
        EXPECT_NE(std::string(error.what()).find("line 3 of s1.csv"), std::string::npos) << error.what();
    }
    // A quote that is never closed is an error.
    EXPECT_THROW(parse_csv("a,b\n\"open,2\n"), ParseError);
}

TEST(CsvReader, EmptyTextGivesAnEmptyTable) {
    // With no header line there are no columns and no rows.
    const CsvTable table = parse_csv("");
    EXPECT_TRUE(table.columns.empty());
    EXPECT_EQ(table.row_count, 0u);
}

TEST(TextEncoding, ByteOrderMarksDecideHowTextIsRead) {
    const std::pair<std::string, std::string> cases[] = {
        {"\xEF\xBB\xBFRT,a\n", "RT,a\n"},
        {utf16(u"RT \u00B5,\u20AC\n", false), "RT \xC2\xB5,\xE2\x82\xAC\n"},
        {utf16(u"RT \u00B5,\u20AC\n", true), "RT \xC2\xB5,\xE2\x82\xAC\n"},
        {utf16(u"\U0001F600", false), "\xF0\x9F\x98\x80"},            // a surrogate pair
        {utf16(u"a\xD800" u"b", true), "ab"},                          // a lone surrogate is dropped
        {utf16(u"a", false) + "\x62", "a"},                            // so is a last odd byte
        {"plain \xFF\xFE", "plain \xFF\xFE"},                          // no mark at the start: as it is
        {"", ""},
    };
    for (const auto& [bytes, text] : cases) {
        EXPECT_EQ(decode_text(bytes), text);
    }
}

TEST(CsvReader, Utf16FilesReadLikeUtf8) {
    const auto path = std::filesystem::temp_directory_path() / "elutra_csv_utf16_test.csv";
    for (const bool big_endian : {false, true}) {
        // The same file is written in both byte orders; the full read and the header-only read
        // must give the same names.
        std::ofstream(path, std::ios::binary) << utf16(u"Time (min),\u00B5S\r\n0.5,2\r\n1.5,3\r\n", big_endian);
        const CsvTable table = read_csv(path);
        EXPECT_EQ(table.names(), (std::vector<std::string>{"Time (min)", "\xC2\xB5S"}));
        EXPECT_EQ(table.find("\xC2\xB5S")->numbers, (std::vector<double>{2.0, 3.0}));
        EXPECT_EQ(read_csv_header(path), table.names());
    }
    std::filesystem::remove(path);
}

TEST(CsvReader, HeaderOnlyReadStopsAtTheFirstRow) {
    const auto path = std::filesystem::temp_directory_path() / "elutra_csv_header_test.csv";
    {
        std::ofstream out(path, std::ios::binary);
        // The quoted header name holds a line break, so the header spans two physical lines and
        // must still be read as one row.
        out << "\"RT (min)\",\"a\nb\",744.0\r\n";
        for (int i = 0; i < 20000; ++i) {
            out << i << ",1,2\r\n";
        }
    }
    EXPECT_EQ(read_csv_header(path), (std::vector<std::string>{"RT (min)", "a\nb", "744.0"}));
    std::filesystem::remove(path);
    // Once the file is removed, the header-only read reports it as not found.
    EXPECT_THROW(read_csv_header(path), FileNotFound);
}

TEST(CsvWriter, QuotesOnlyWhenNeededAndEndsLinesAsAsked) {
    CsvWriter lf;
    // Fields with a comma, quote or line break are quoted and inner quotes doubled; 1.0 is written
    // as "1.0" and NaN as an empty cell.
    lf.field("plain").field("with,comma").field("say \"x\"").field("two\nlines").number(1.0).number(NAN).end_row();
    EXPECT_EQ(lf.text(), "plain,\"with,comma\",\"say \"\"x\"\"\",\"two\nlines\",1.0,\n");

    CsvWriter crlf(LineEnd::crlf);
    // row writes each cell, and the CRLF writer ends every row with \r\n.
    crlf.row({"a", "b"}).row({"1", ""});
    EXPECT_EQ(crlf.text(), "a,b\r\n1,\r\n");
}

TEST(CsvWriter, WrittenTextReadsBack) {
    CsvWriter writer;
    writer.row({"Sample Name", "odd \"name\", here"});
    writer.field("S1").number(0.1).end_row();
    CsvReadOptions options;
    options.text_columns = {"Sample Name"};
    const CsvTable table = parse_csv(writer.text(), options);
    EXPECT_EQ(table.names()[1], "odd \"name\", here");
    // 0.1 must read back exactly equal, so the writer prints enough digits to round-trip.
    EXPECT_EQ(table.columns[1].numbers[0], 0.1);
}

}  // namespace
}  // namespace elutra::io
