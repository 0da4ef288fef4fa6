/*
 * Tests how the GDGT metadata file is read, ordered, written and read back. parse_gdgt_meta turns
 * JSON text into GdgtMetaContent. From that content, json_to_gdgt_meta builds the trimmed model
 * set used for analysis, and json_to_groups builds the untrimmed GroupRecords shown in the editor.
 * groups_to_json and gdgt_meta_text go the other way, from records to content and from content to
 * text. The MetaFolder fixture points the data folder at a temporary directory for each process,
 * so saving and loading touch real files, then resets it. The error tests expect FileNotFound for
 * a missing file and ParseError for malformed content.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <unistd.h>

#include "integration/gdgt_meta_file.hpp"
#include "model/gdgt_meta_set.hpp"
#include "io/data_paths.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"

namespace elutra::integration {
namespace {
namespace fs = std::filesystem;

// Reads the names by index, so a comparison checks both which groups reached the model set and
// their order.
std::vector<std::string> group_names(const model::GdgtMetaSet& set) {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < set.size(); ++i) {
        result.push_back(set.group_name(i));
    }
    return result;
}

TEST(GdgtMetaFile, StandardComesFirstAndDisabledGroupsOnlyReachTheEditor) {
    const GdgtMetaContent content = parse_gdgt_meta(R"({
      "isoGDGTs": {"checked": true, "traces": {"1302": "GDGT-0", " 1292 ": " GDGT-4 , GDGT-4' "}, "window": [0, 35]},
      "Off": {"checked": false, "traces": {"1": "x"}},
      "Standard": {"traces": {"744": "Standard", "  ": "blank id", "745": "   ", "746": "Ia,"}, "window": [10.0, 30.5]},
      "Empty": {}
    })", "gdgt_meta.json");

    // The model set leaves out "Off" (checked false) and moves "Standard" to the front; "Standard"
    // and "Empty" have no "checked" key and still appear.
    const model::GdgtMetaSet set = json_to_gdgt_meta(content);
    EXPECT_EQ(group_names(set), (std::vector<std::string>{"Standard", "isoGDGTs", "Empty"}));
    EXPECT_EQ(set.Trace[0], (std::vector<std::string>{"744", "746"}));  // blank id and blank label left out
    // "Ia," loses its trailing comma and stays a single string rather than becoming a list.
    EXPECT_EQ(std::get<std::string>(set.GDGT_dict[0][1].second), "Ia");
    EXPECT_EQ(set.Trace[1], (std::vector<std::string>{"1302", "1292"}));
    // A label with a comma is split into trimmed names, so " GDGT-4 , GDGT-4' " gives two entries.
    EXPECT_EQ(std::get<std::vector<std::string>>(set.GDGT_dict[1][1].second),
              (std::vector<std::string>{"GDGT-4", "GDGT-4'"}));
    // 10.0 is written with a decimal point, so the start is not marked integral.
    EXPECT_FALSE(set.window[0].start.integer);
    EXPECT_EQ(set.window[0].end.value, 30.5);
    // A group with no keys still gets an empty trace map and a window starting at 0.0.
    EXPECT_TRUE(set.GDGT_dict[2].empty());
    EXPECT_EQ(set.window[2].start.value, 0.0);

    // The editor records keep all four groups, the disabled one included, with Standard first and
    // the rest in file order.
    const auto records = json_to_groups(content);
    ASSERT_EQ(records.size(), 4u);
    EXPECT_EQ(records[0].name, "Standard");
    EXPECT_EQ(records[2].name, "Off");
    EXPECT_FALSE(records[2].enabled);
    EXPECT_EQ(records[1].traces[1].first, " 1292 ");  // the editor sees the text untrimmed
}

TEST(GdgtMetaFile, GroupRecordsBecomeUniqueKeys) {
    std::vector<GroupRecord> records(3);
    // A blank name becomes "GDGT", and " A " trims to the same key as "A".
    records[0].name = "  ";
    records[1].name = "A";
    records[1].window = {io::Number(1.0), io::Number(2.0)};
    records[2].name = " A ";
    records[2].window = {io::Number(5.0), io::Number(6.0)};
    const GdgtMetaContent content = groups_to_json(records);
    ASSERT_EQ(content.groups.size(), 2u);
    EXPECT_EQ(content.groups[0].name, "GDGT");
    EXPECT_EQ(content.groups[1].name, "A");
    EXPECT_EQ(content.groups[1].window.start.value, 5.0);  // the later record wins, the first position stays
}

TEST(GdgtMetaFile, TextIsTwoSpaceIndentedWithEscapes) {
    GroupRecord record;
    record.name = "brGDGTs \xC2\xB5";
    record.window = {io::Number::integral(20), io::Number(55.5)};
    record.traces = {{"1050", "IIIa, IIIa''"}};
    EXPECT_EQ(gdgt_meta_text(GdgtMetaContent{{record}}),
              "{\n"
              "  \"brGDGTs \\u00B5\": {\n"
              "    \"checked\": true,\n"
              "    \"traces\": {\n"
              "      \"1050\": \"IIIa, IIIa''\"\n"
              "    },\n"
              "    \"window\": [\n"
              "      20,\n"
              "      55.5\n"
              "    ]\n"
              "  }\n"
              "}");
}

class MetaFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id in the name keeps test processes running in parallel from sharing a
        // folder.
        folder = fs::temp_directory_path() / ("elutra_meta_" + std::to_string(::getpid()));
        fs::create_directories(folder);
        io::set_data_folder(folder);
    }
    void TearDown() override {
        // Clearing the data folder first keeps later tests from resolving paths into the directory
        // removed next.
        io::set_data_folder({});
        fs::remove_all(folder);
    }
    fs::path folder;
};

TEST_F(MetaFolder, SavedContentLoadsBackUnchanged) {
    GdgtMetaContent content;
    content.groups.push_back({"Standard", true, {io::Number::integral(10), io::Number::integral(30)}, {{"744", "Standard"}}});
    content.groups.push_back({"Off", false, {io::Number(1.5), io::Number(2.0)}, {}});
    save_gdgt_meta_json(content);
    EXPECT_EQ(gdgt_meta_path(), folder / "gdgt_meta.json");
    const GdgtMetaContent loaded = load_gdgt_meta_json();
    // Comparing the written text checks that the integral flags and the disabled group survive the
    // round trip.
    EXPECT_EQ(gdgt_meta_text(loaded), gdgt_meta_text(content));
}

TEST_F(MetaFolder, MissingAndMalformedFilesAreToldApart) {
    EXPECT_THROW(load_gdgt_meta_json(), FileNotFound);
    EXPECT_THROW(load_gdgt_default_json(), FileNotFound);

    // The second group's "window" lacks a colon on the third line of the text; the message must
    // name both the path and that line.
    io::write_file_atomically(gdgt_meta_path(), "{\n  \"A\": {\"window\": [1, 2]},\n  \"B\": {\"window\" [1]}\n}");
    try {
        load_gdgt_meta_json();
        FAIL() << "expected a parse error";
    } catch (const ParseError& error) {
        const std::string message = error.what();
        EXPECT_NE(message.find(gdgt_meta_path().string()), std::string::npos) << message;
        EXPECT_NE(message.find("line 3"), std::string::npos) << message;
    }

    // A trace label that is a number rather than a string is rejected too.
    io::write_file_atomically(gdgt_meta_path(), R"({"A": {"traces": {"1302": 5}}})");
    EXPECT_THROW(load_gdgt_meta_json(), ParseError);
}

TEST(GdgtMetaFile, AWindowMustBeExactlyTwoNumbers) {
    // Too many, too few, none, a non-number, and a non-array all give the same message naming the
    // file and the group.
    for (const std::string window : {"[1.0, 2.0, 3.0]", "[1]", "[]", "[1, \"2\"]", "5"}) {
        try {
            parse_gdgt_meta(R"({"iso": {"window": )" + window + "}}", "meta.json");
            ADD_FAILURE() << window << " was accepted";
        } catch (const ParseError& error) {
            EXPECT_EQ(std::string(error.what()),
                      "Could not read meta.json: group \"iso\" has a \"window\" that is not two numbers [start, end]")
                << window;
        }
    }
    const GdgtMetaContent read = parse_gdgt_meta(R"({"iso": {"window": [20, 55.5]}})", "meta.json");
    EXPECT_TRUE(read.groups[0].window.start.integer);
    // TimeWindow compares values only, so the integral 20 equals 20.0.
    EXPECT_EQ(read.groups[0].window, (model::TimeWindow{20.0, 55.5}));
}

TEST(GdgtMetaDefaults, ShippedFileHoldsTheStandardAndThreePresetGroups) {
    // The shipped defaults file is read from the source tree, not from the data folder.
    const auto content = load_gdgt_default_json(fs::path(ELUTRA_SOURCE_DIR) / "data" / "gdgt_meta_default.json");
    const model::GdgtMetaSet set = json_to_gdgt_meta(content);
    EXPECT_EQ(group_names(set), (std::vector<std::string>{"Standard", "isoGDGTs", "brGDGTs", "OH-GDGTs"}));
    const model::GdgtMetaSet presets = model::get_gdgt("4");
    // Every group after the Standard must match the built-in presets of get_gdgt("4"); the
    // Standard itself is checked only by its label.
    for (std::size_t group = 1; group < set.size(); ++group) {
        EXPECT_EQ(set.Trace[group], presets.Trace[group]);
        EXPECT_EQ(set.GDGT_dict[group], presets.GDGT_dict[group]);
        EXPECT_EQ(set.window[group].start.value, presets.window[group].start.value);
    }
    EXPECT_EQ(std::get<std::string>(set.GDGT_dict[0][0].second), "Standard");
}

}  // namespace
}  // namespace elutra::integration
