/*
 * Checks the text tables of the closed enum sets. Each member converts to its text and back, and
 * the texts are the exact strings expected in files and on screens. all_texts lists them in table
 * order. An unknown text raises ValueError, and its message names every accepted text.
 */
#include "model/closed_sets.hpp"

#include <gtest/gtest.h>

#include <string>

namespace elutra::model {
namespace {

// Every member reads back from its own text, and no two members share one.
template <class Enum>
void expect_round_trip() {
    // The two checks together require a one-to-one table: if two members shared a text, from_text
    // could return only one of them, and the other member's check would fail.
    for (const auto& [member, text] : ClosedSet<Enum>::texts) {
        EXPECT_EQ(to_text(member), text);
        EXPECT_EQ(from_text<Enum>(text), member) << text;
    }
}

// Runs the given callable and returns the ValueError message, or "no error" if it returns
// normally; any other exception type propagates and fails the test.
std::string error_of(const auto& read) {
    try {
        read();
    } catch (const ValueError& error) {
        return error.what();
    }
    return "no error";
}

// Each closed set used by the model goes through the same round trip over its own texts table.
TEST(ClosedSets, EveryMemberReadsBackFromItsText) {
    expect_round_trip<Mode>();
    expect_round_trip<SchemaType>();
    expect_round_trip<FitMode>();
    expect_round_trip<SelectionMethod>();
    expect_round_trip<DataType>();
}

TEST(ClosedSets, TheTextsAreTheOnesFilesAndScreensShow) {
    EXPECT_EQ(to_text(Mode::hplc), "HPLC");
    EXPECT_EQ(to_text(Mode::general), "General");
    EXPECT_EQ(to_text(Mode::fid), "FID");
    EXPECT_EQ(to_text(SchemaType::single_channel), "single_channel");
    EXPECT_EQ(to_text(SchemaType::fid_text), "fid_text");
    EXPECT_EQ(to_text(DataType::ic_ms), "IC MS");
    EXPECT_EQ(to_text(FitMode::both), "both");
    EXPECT_EQ(to_text(SelectionMethod::click), "click");
}

TEST(ClosedSets, AllTextsAreListedInTableOrder) {
    EXPECT_EQ(all_texts<Mode>(), (std::vector<std::string>{"HPLC", "FID", "General"}));
    EXPECT_EQ(all_texts<SelectionMethod>(), (std::vector<std::string>{"nearest", "click"}));
}

TEST(ClosedSets, UnknownTextFailsWithTheAcceptedTexts) {
    // Matching is case-sensitive: "hplc" is rejected although "HPLC" exists, and the accepted
    // texts are listed in table order, joined by commas and a final "or".
    EXPECT_EQ(error_of([] { from_text<Mode>("hplc"); }), "Unknown mode 'hplc'; use 'HPLC', 'FID' or 'General'.");
    EXPECT_EQ(error_of([] { from_text<FitMode>("triple"); }),
              "Unknown fit mode 'triple'; use 'single', 'multi' or 'both'.");
    // An empty text is not a member either and fails with the same kind of message.
    EXPECT_EQ(error_of([] { from_text<SelectionMethod>(""); }),
              "Unknown selection method ''; use 'nearest' or 'click'.");
    EXPECT_EQ(error_of([] { from_text<DataType>("IC-MS"); }), "Unknown data type 'IC-MS'; use 'HPLC' or 'IC MS'.");
}

}  // namespace
}  // namespace elutra::model
