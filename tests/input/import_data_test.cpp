/*
 * Exercises read_data_concurrently and import_data, which read each listed CSV into a SampleTable.
 * The table keeps the time column and the requested traces under cleaned names, plus a text
 * "Sample Name" column holding the file stem. Files may be read on several threads and long files
 * in chunks, yet tables come back in list order, and the first failing file in that order decides
 * the error. import_data also loads an optional results table and exposes the first table as the
 * reference.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <string_view>

#include "utf16_text.hpp"
#include "input/data_schema.hpp"
#include "input/import_data.hpp"
#include "io/error.hpp"
#include "test_support.hpp"

namespace elutra::input {
namespace {
using elutra::testing::utf16;

using testing::error_message;
using testing::TempFolder;
using Names = std::vector<std::string>;
using Values = std::vector<double>;

// The requested order is "1302" then "744", but tables keep the file's own column order.
const Names traces{"1302", "744"};

Values values_of(const SampleTable& table, const std::string& name) {
    const auto span = table.column(name);
    return {span.begin(), span.end()};
}

// Writes one file into a fresh folder, reads it through the concurrent reader and moves the single
// table out of the returned vector.
SampleTable import_one(const std::string& file, const std::string& content, const Names& signals = traces) {
    TempFolder folder;
    folder.write(file, content);
    auto tables = read_data_concurrently(folder.path(), {file}, signals);
    return std::move(tables.at(0));
}

TEST(ImportData, KeepsTimeAndRequestedTracesUnderCleanNames) {
    // The extension match ignores case, and the sample name is the file stem.
    for (const std::string file : {"S12.csv", "S12.CSV"}) {
        const SampleTable table = import_one(file,
                                             "RT (min),744.0,1302.0,1300.0\n"
                                             "0.1,1,2,3\n"
                                             "0.2,,5,6\n");
        EXPECT_EQ(table.sample_name(), "S12");
        EXPECT_EQ(table.row_count(), 2u);
        // The unrequested trace "1300" is dropped, and "Sample Name" is appended after the data
        // columns.
        EXPECT_EQ(table.column_names(), (Names{"RT (min)", "744", "1302", "Sample Name"}));
        EXPECT_EQ(values_of(table, "RT (min)"), (Values{0.1, 0.2}));
        EXPECT_EQ(values_of(table, "1302"), (Values{2.0, 5.0}));
        EXPECT_EQ(table.column("744")[0], 1.0);
        // An empty cell reads as NaN.
        EXPECT_TRUE(std::isnan(table.column("744")[1]));
    }
}

TEST(ImportData, FollowsTheFileLayout) {
    struct Case {
        std::string content;
        Names signals;
        Names expected_columns;
    };
    const Case cases[] = {
        // Export layout: the unused time column stands in for the time column.
        {"RT(minutes) - NOT USED BY IMPORT,744\n1.5,2\n", traces, {"RT (min)", "744", "Sample Name"}},
        // ...but not when the real one is present.
        {"RT(minutes) - NOT USED BY IMPORT,RT (min),744\n1.5,1.6,2\n", traces, {"RT (min)", "744", "Sample Name"}},
        // A saved table keeps its own "Sample Name" place (its values are replaced).
        {"Sample Name,RT (min),rt_corr,1302.0\nold,1,1,2\n", traces, {"Sample Name", "RT (min)", "1302"}},
        // "1302.0.0" is still trace 1302.
        {"RT (min),1302.0.0\n1,2\n", traces, {"RT (min)", "1302", "Sample Name"}},
        // A trace no file holds is simply absent.
        {"RT (min),744.0\n1,2\n", {"9999", "744"}, {"RT (min)", "744", "Sample Name"}},
        // Byte-order mark, CRLF, a quoted cell holding a comma, a short row.
        {"\xEF\xBB\xBF\"RT (min)\",note,744.0\r\n1,\"a, b\",2\r\n2\r\n", traces, {"RT (min)", "744", "Sample Name"}},
    };
    for (const auto& c : cases) {
        const SampleTable table = import_one("S1.csv", c.content, c.signals);
        EXPECT_EQ(table.column_names(), c.expected_columns) << c.content;
        EXPECT_EQ(table.sample_name(), "S1");
    }
    // The values of the unused column become the time values.
    const SampleTable exported = import_one("S1.csv", "RT(minutes) - NOT USED BY IMPORT,744\n1.5,2\n");
    EXPECT_EQ(values_of(exported, "RT (min)"), Values{1.5});
    // The short last row keeps its time and leaves the trace as NaN.
    const SampleTable ragged = import_one("S1.csv", "\xEF\xBB\xBFRT (min),note,744.0\r\n1,\"a, b\",2\r\n2\r\n");
    EXPECT_EQ(values_of(ragged, "RT (min)"), (Values{1.0, 2.0}));
    EXPECT_TRUE(std::isnan(ragged.column("744")[1]));
}

TEST(ImportData, ReportsFilesItCannotUse) {
    // Without a time-column argument only an exact "RT (min)" is accepted, so "Time" and an empty
    // file fail alike. Data rows in messages count from 1.
    const std::pair<std::string, std::string> cases[] = {
        {"Time,744.0\n1,2\n", "Expected time column 'RT (min)' in S1.csv"},
        {"", "Expected time column 'RT (min)' in S1.csv"},
        {"RT (min),1302,1302.0\n1,2,3\n",
         "The columns '1302' and '1302.0' of S1.csv are both read as '1302'; remove one of them."},
        {"RT (min),744.0\n1,2\n2,n.d.\n",
         "Column '744.0' of S1.csv holds text where numbers are expected: 'n.d.' in data row 2."},
    };
    for (const auto& [content, message] : cases) {
        // An init-capture: Clang before 16 cannot capture structured bindings.
        EXPECT_EQ(error_message([&content = content] { (void)import_one("S1.csv", content); }), message)
            << content;
    }
    // A row longer than the header and an unclosed quote both fail as parse errors.
    EXPECT_THROW((void)import_one("S1.csv", "RT (min),744.0\n1,2,3\n"), ParseError);
    EXPECT_THROW((void)import_one("S1.csv", "RT (min),744.0\n1,\"2\n"), ParseError);
    // Duplicates among dropped columns do not matter.
    EXPECT_NO_THROW((void)import_one("S1.csv", "RT (min),5,5.0\n1,2,3\n"));
}

// A file long enough to be read in chunks on several threads: its rows come back in order, whole
// across the chunk boundaries, and a word deep in a late chunk is reported in its own row.
TEST(ImportData, LongFilesReadInChunksKeepEveryRow) {
    std::string text = "RT (min),744.0,1302.0\r\n";
    constexpr int rows = 600000;
    for (int row = 0; row < rows; ++row) {
        // Each value ends in .25 or .5, which binary represents exactly, so the checks below can
        // compare for equality.
        text += std::to_string(row) + ".25,-" + std::to_string(row % 977) + ".5," + std::to_string(row) + "\r\n";
    }
    const SampleTable table = import_one("S1.csv", text);
    ASSERT_EQ(table.row_count(), static_cast<std::size_t>(rows));
    const auto time = table.column("RT (min)");
    const auto signal = table.column("744");
    const auto other = table.column("1302");
    // ASSERT stops at the first wrong row instead of reporting thousands.
    for (std::size_t row = 0; row < rows; ++row) {
        ASSERT_EQ(time[row], static_cast<double>(row) + 0.25) << row;
        ASSERT_EQ(signal[row], -static_cast<double>(row % 977) - 0.5) << row;
        ASSERT_EQ(other[row], static_cast<double>(row)) << row;
    }

    // The leading newline anchors the match to the start of row 500000.
    const std::string late_row = "\n500000.25,";
    const std::size_t cell = text.find(late_row) + late_row.size();
    // Replaces the signal cell, up to the next comma, with text; zero-based row 500000 is reported
    // as data row 500001.
    text.replace(cell, text.find(',', cell) - cell, "n.d.");
    EXPECT_EQ(error_message([&] { (void)import_one("S1.csv", text); }),
              "Column '744.0' of S1.csv holds text where numbers are expected: 'n.d.' in data row 500001.");
}

TEST(ImportData, TheFirstFailingFileInListOrderFailsTheImport) {
    TempFolder folder;
    const Names files{"S1.csv", "S2.csv", "S3.csv", "S4.csv", "S5.csv"};
    for (const auto& file : files) {
        // S3 and S5 both lack "RT (min)", but only S3, the first in list order, is named.
        folder.write(file, file == "S3.csv" || file == "S5.csv" ? "Time,744\n1,2\n" : "RT (min),744\n1,2\n");
    }
    EXPECT_EQ(error_message([&] { (void)read_data_concurrently(folder.path(), files, traces); }),
              "Expected time column 'RT (min)' in S3.csv");
    // A missing file raises FileNotFound.
    EXPECT_THROW((void)read_data_concurrently(folder.path(), {"S1.csv", "missing.csv"}, traces), FileNotFound);
}

TEST(ImportData, KeepsListOrderWhenLaterFilesFinishFirst) {
    TempFolder folder;
    std::string big = "RT (min),744.0\n";
    // S1 is far larger than the one-row files after it, so those are likely to finish first.
    for (int row = 0; row < 200000; ++row) {
        big += std::to_string(row) + ",1.5\n";
    }
    folder.write("S1.csv", big);
    Names files{"S1.csv"};
    for (int i = 2; i <= 9; ++i) {
        files.push_back("S" + std::to_string(i) + ".csv");
        folder.write(files.back(), "RT (min),744.0\n" + std::to_string(i) + ",1\n");
    }
    const auto tables = read_data_concurrently(folder.path(), files, traces, "RT (min)");
    ASSERT_EQ(tables.size(), files.size());
    EXPECT_EQ(tables[0].row_count(), 200000u);
    for (std::size_t i = 1; i < tables.size(); ++i) {
        EXPECT_EQ(tables[i].sample_name(), "S" + std::to_string(i + 1));
        // Each later table's time value equals its file number, which identifies the file at each
        // position.
        EXPECT_EQ(tables[i].column("RT (min)")[0], static_cast<double>(i + 1));
    }
}

TEST(ImportData, ReadsResultsAndSamplesTogether) {
    TempFolder folder;
    folder.write("S1.csv", "RT (min),744.0\n1,2\n");
    folder.write("S2.csv", "RT (min),744.0\n1,3\n");
    const Names files{"S1.csv", "S2.csv"};

    ::testing::internal::CaptureStdout();
    // No results file exists yet, so results_df holds just an empty text "Sample Name" column.
    ImportedData fresh = import_data(folder.path() / "results_peak_area.csv", folder.path(), files, traces);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "Reading data...\n");
    ASSERT_EQ(fresh.results_df.columns.size(), 1u);
    EXPECT_EQ(fresh.results_df.columns[0].name, "Sample Name");
    EXPECT_TRUE(fresh.results_df.columns[0].is_text);
    EXPECT_EQ(fresh.results_df.row_count, 0u);
    // The reference is the first listed table itself, not a copy.
    EXPECT_EQ(&fresh.reference(), &fresh.data[0]);
    EXPECT_EQ(fresh.reference().sample_name(), "S1");
    EXPECT_EQ(fresh.time_column, "RT (min)");
    EXPECT_EQ(fresh.signal_columns, traces);

    // Sample names that look numeric stay text, in file order, and an empty cell does not shift
    // the later values.
    folder.write("results_peak_area.csv", "Sample Name,GDGT-0\n1,5.5\n2,\n10,7\n");
    ::testing::internal::CaptureStdout();
    const ImportedData again = import_data(folder.path() / "results_peak_area.csv", folder.path(), files, traces);
    ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(again.results_df.find("Sample Name")->texts, (Names{"1", "2", "10"}));
    EXPECT_EQ(again.results_df.find("GDGT-0")->numbers[2], 7.0);

    // An empty file list is rejected with ValueError.
    EXPECT_THROW((void)import_data(folder.path() / "results_peak_area.csv", folder.path(), {}, traces), ValueError);
}

TEST(ImportData, Utf16SampleFilesAreDetectedAndRead) {
    for (const bool big_endian : {false, true}) {
        TempFolder folder;
        // The helper encodes the text as UTF-16 in the chosen byte order, and names come back as
        // UTF-8.
        folder.write("S1.csv", utf16(u"Time (min),Signal \u00B5V\r\n0.5,2\r\n1.0,3.5\r\n", big_endian));
        const DataSchema schema = detect_data_schema(folder.path());
        EXPECT_EQ(schema.time_column, "Time (min)");
        EXPECT_EQ(schema.signal_columns, (Names{"Signal \xC2\xB5V"}));
        // Passing the detected time column lets a header other than "RT (min)" serve as time.
        const auto tables = read_data_concurrently(folder.path(), schema.csv_files, schema.signal_columns,
                                                   schema.time_column);
        ASSERT_EQ(tables.size(), 1u);
        EXPECT_EQ(values_of(tables[0], "Time (min)"), (Values{0.5, 1.0}));
        EXPECT_EQ(values_of(tables[0], "Signal \xC2\xB5V"), (Values{2.0, 3.5}));
    }
}

}  // namespace
}  // namespace elutra::input
