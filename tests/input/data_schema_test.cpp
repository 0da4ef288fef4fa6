/*
 * Checks how a folder of CSV exports becomes a data schema. Each header loses one trailing ".0",
 * and file names sort by their first digit run. A time column is picked by exact name, then by
 * file order, and the remaining cleaned headers become signal columns. detect_data_schema combines
 * these steps on the first listed file, and its errors carry exact user-facing messages.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <filesystem>

#include "input/data_schema.hpp"
#include "input/import_data.hpp"
#include "io/error.hpp"
#include "test_support.hpp"

namespace elutra::input {
namespace {

using testing::error_message;
using testing::TempFolder;
using Names = std::vector<std::string>;

// Only one ".0" is removed, so "1302.0.0" keeps "1302.0"; "10.05" stays whole because it does not
// end in ".0".
TEST(DataSchema, CleansOneTrailingPointZero) {
    const std::pair<std::string, std::string> cases[] = {
        {"1302.0", "1302"}, {"1302.0.0", "1302.0"}, {"744", "744"}, {"RT (min)", "RT (min)"}, {"10.05", "10.05"}};
    for (const auto& [header, cleaned] : cases) {
        EXPECT_EQ(clean_header_name(header), cleaned) << header;
    }
}

// Leading zeros are dropped ("007-b9" gives 7) and later runs ignored ("run3_10" gives 3). A name
// without digits gives 0, and a run too large for 64 bits saturates at the maximum.
TEST(DataSchema, NumericalSortKeyTakesTheFirstDigitRun) {
    const std::pair<std::string, std::uint64_t> cases[] = {
        {"S12.csv", 12},      {"blank.csv", 0}, {"run3_10.csv", 3},
        {"007-b9.csv", 7},    {"99999999999999999999999.csv", std::numeric_limits<std::uint64_t>::max()},
    };
    for (const auto& [name, key] : cases) {
        EXPECT_EQ(numerical_sort_key(name), key) << name;
    }
}

// An exact "RT (min)" beats an earlier "Time"; otherwise the first qualifying header in file order
// wins. "rt" and "time" match in any case, but only as whole words, so "RTX", "rt_corr",
// "runtime", "Times" and "time_s" fail while "RETENTIONINDEX" still counts.
TEST(DataSchema, FindsTheTimeColumnByExactNameThenFileOrder) {
    const std::pair<Names, std::string> cases[] = {
        {{"A", "Time", "Retention"}, "Time"},  // file order beats pattern order
        {{"Time", "RT (min)", "744.0"}, "RT (min)"},
        {{"RTX", "rt_corr", "RT(milliseconds)"}, "RT(milliseconds)"},
        {{"x", "rt"}, "rt"},
        {{"runtime", "Times", "time_s", "time (s)"}, "time (s)"},
        {{"Retention time"}, "Retention time"},
        {{"RETENTIONINDEX"}, "RETENTIONINDEX"},
        {{"TIME"}, "TIME"},
    };
    for (const auto& [headers, expected] : cases) {
        EXPECT_EQ(find_time_column(headers), expected) << headers.front();
    }
    // A non-ASCII letter continues a word, as in "rté" or "timeé".
    for (const Names& headers : {Names{"RTX", "runtime", "time_s", "Times"}, Names{"rt\xC3\xA9", "time\xC3\xA9"}, Names{}}) {
        // Every list, the empty one included, gives the same short message, without the header
        // list that detect_data_schema adds.
        EXPECT_EQ(error_message([&] { (void)find_time_column(headers); }),
                  "Could not identify a time column in the selected data files.");
    }
}

TEST(DataSchema, ListsCsvFilesByNumericKeyInListingOrderOnTies) {
    TempFolder folder;
    for (const char* name : {"S10.csv", "b.CSV", "S2.csv", "notes.txt", "a.csv", "S1.csv", "run3_10.csv"}) {
        folder.write(name, "RT (min),1\n");
    }
    // A directory named like a CSV file must not be listed, and neither must notes.txt.
    std::filesystem::create_directory(folder.path() / "dir5.csv");
    // Ties keep the folder listing's order, whatever it is.
    Names zero_keys;
    // Files with key 0 tie, so their expected order is read from the same directory listing
    // instead of being assumed alphabetical.
    for (const auto& entry : std::filesystem::directory_iterator(folder.path())) {
        const std::string name = entry.path().filename().string();
        if (name == "a.csv" || name == "b.CSV") {
            zero_keys.push_back(name);
        }
    }
    Names expected = zero_keys;
    // Keys 1, 2, 3 and 10 sort numerically, so "S10.csv" comes after "S2.csv".
    expected.insert(expected.end(), {"S1.csv", "S2.csv", "run3_10.csv", "S10.csv"});
    EXPECT_EQ(list_csv_files(folder.path()), expected);
    EXPECT_THROW((void)list_csv_files(folder.path() / "missing"), FileNotFound);
}

struct SchemaCase {
    std::string header_line;
    std::string time_column;
    Names signal_columns;
    std::string schema_type;
};

TEST(DataSchema, DetectsTimeAndSignalColumnsFromTheFirstFile) {
    // One signal makes the schema single_channel, several make it multi_channel. "Time" turns into
    // a signal once "RT (min)" is the time column, and "Sample Name" and "rt_corr" never become
    // signals. The byte-order mark, quotes, CR and empty headers are dropped, while a quoted comma
    // is kept.
    const SchemaCase cases[] = {
        {"Time,RT (min),744.0,1302.0", "RT (min)", {"Time", "744", "1302"}, "multi_channel"},
        {"RT (min),744.0", "RT (min)", {"744"}, "single_channel"},
        {"RT(milliseconds),RT(minutes) - NOT USED BY IMPORT,RI,744.0", "RT(milliseconds)",
         {"RT(minutes) - NOT USED BY IMPORT", "RI", "744"}, "multi_channel"},
        {"Sample Name,RT (min),744.0,rt_corr", "RT (min)", {"744"}, "single_channel"},
        {"\xEF\xBB\xBF\"RT (min)\",,\"1,302\"\r", "RT (min)", {"1,302"}, "single_channel"},
    };
    for (const auto& c : cases) {
        TempFolder folder;
        folder.write("S2.csv", c.header_line + "\n1\n");
        folder.write("S1.csv", "no header here\n");
        // blank.csv sorts first and holds only the header, yet it supplies the schema; the
        // headerless S1.csv is not used for it.
        folder.write("blank.csv", c.header_line + "\n");
        const DataSchema schema = detect_data_schema(folder.path().string() + "/");
        EXPECT_EQ(schema.time_column, c.time_column) << c.header_line;
        EXPECT_EQ(schema.signal_columns, c.signal_columns) << c.header_line;
        EXPECT_EQ(model::to_text(schema.schema_type), c.schema_type) << c.header_line;
        EXPECT_EQ(schema.csv_files, (Names{"blank.csv", "S1.csv", "S2.csv"}));
        // The folder path comes back exactly as given, trailing slash included.
        EXPECT_EQ(schema.folder_path, folder.path().string() + "/");
    }
}

TEST(DataSchema, ReportsFoldersWithoutSamplesSignalsOrTime) {
    const std::pair<std::string, std::string> cases[] = {
        {"RT (min),\n1,2\n", "No signal columns were detected in the selected data files."},
        {"A,B\n1,2\n", "Could not identify a time column in the selected data files. The header of S1.csv names: A, B."},
        {"", "No CSV files were found in the selected folder."},
    };
    for (const auto& [content, message] : cases) {
        TempFolder folder;
        if (!content.empty()) {
            folder.write("S1.csv", content);
        }
        folder.write("notes.txt", "RT (min),744.0\n");
        EXPECT_EQ(error_message([&] { (void)detect_data_schema(folder.path()); }), message);
    }
}

TEST(DataSchema, BuildsTheSingleChannelCompoundSet) {
    const model::TimeWindow window{2.0, 9.5};
    // Blank names are dropped and the rest trimmed. One remaining name is stored as a string and
    // several as a list; if none remain, the trace label is used.
    const model::GdgtMetaSet one = build_single_channel_meta("Signal", {"   ", " Peak A "}, window);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one.names[0], Names{"Compounds"});
    EXPECT_EQ(one.Trace[0], Names{"Signal"});
    ASSERT_EQ(one.GDGT_dict[0].size(), 1u);
    EXPECT_EQ(one.GDGT_dict[0][0].first, "Signal");
    EXPECT_EQ(std::get<std::string>(one.GDGT_dict[0][0].second), "Peak A");
    EXPECT_EQ(one.window[0], window);

    const auto two = build_single_channel_meta("Signal", {"A", "B"}, window);
    EXPECT_EQ(std::get<Names>(two.GDGT_dict[0][0].second), (Names{"A", "B"}));
    const auto none = build_single_channel_meta("Signal", {"", "\t"}, window);
    EXPECT_EQ(std::get<std::string>(none.GDGT_dict[0][0].second), "Signal");
}

}  // namespace
}  // namespace elutra::input
