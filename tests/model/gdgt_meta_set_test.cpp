/*
 * Tests get_gdgt, which turns a comma-separated selection code into a GdgtMetaSet. The set's
 * groups are indexed in parallel across group_name, Trace, GDGT_dict and window. "Reference"
 * always comes first, codes 1 to 3 add one preset group each, and 4 adds all three. Each call
 * builds new data.
 */
#include "model/gdgt_meta_set.hpp"

#include <gtest/gtest.h>

namespace elutra::model {
namespace {

// Collects the group names by index from 0 to size() - 1, giving the order in which the selection
// added them.
std::vector<std::string> group_names(const GdgtMetaSet& set) {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < set.size(); ++i) {
        result.push_back(set.group_name(i));
    }
    return result;
}

TEST(GetGdgt, SelectionCodesPickPresetGroups) {
    using Names = std::vector<std::string>;
    // For example, "2,4" gives Reference, then brGDGTs for the 2, then isoGDGTs, brGDGTs and
    // OH-GDGTs for the 4. Order follows the code, repeats are kept, spaces around parts are
    // trimmed, and unknown or empty parts add nothing.
    const std::pair<std::string, Names> cases[] = {
        {"4", {"Reference", "isoGDGTs", "brGDGTs", "OH-GDGTs"}},
        {"1,2,3", {"Reference", "isoGDGTs", "brGDGTs", "OH-GDGTs"}},
        {"2", {"Reference", "brGDGTs"}},
        {" 3 , 1 ", {"Reference", "OH-GDGTs", "isoGDGTs"}},
        {"1,1", {"Reference", "isoGDGTs", "isoGDGTs"}},
        {"5", {"Reference"}},
        {"", {"Reference"}},
        {"12", {"Reference"}},                                     // one part, not a code
        {" 4", {"Reference", "isoGDGTs", "brGDGTs", "OH-GDGTs"}},  // every "4" stands for "1,2,3"
        {"2,4", {"Reference", "brGDGTs", "isoGDGTs", "brGDGTs", "OH-GDGTs"}},
    };
    for (const auto& [selection, expected] : cases) {
        EXPECT_EQ(group_names(get_gdgt(selection)), expected) << "selection \"" << selection << "\"";
    }
}

TEST(GetGdgt, PresetsCarryTracesCompoundsAndIntegerWindows) {
    const GdgtMetaSet set = get_gdgt("1");
    ASSERT_EQ(set.size(), 2u);
    // Index 0 is Reference with the single trace "744"; index 1 is the isoGDGTs group selected by
    // "1".
    EXPECT_EQ(set.Trace[0], std::vector<std::string>{"744"});
    EXPECT_EQ(set.Trace[1], (std::vector<std::string>{"1302", "1300", "1298", "1296", "1292"}));
    // An entry's second member holds either one compound name as a string or several names, which
    // compound_names returns as a list.
    EXPECT_EQ(std::get<std::string>(set.GDGT_dict[1][0].second), "GDGT-0");
    EXPECT_EQ(compound_names(set.GDGT_dict[1][4].second), (std::vector<std::string>{"GDGT-4", "GDGT-4'"}));
    // A window bound keeps its value and whether it was written as an integer.
    EXPECT_EQ(set.window[1].end.value, 35.0);
    EXPECT_TRUE(set.window[1].end.integer);
    EXPECT_EQ(compound_names(get_gdgt("2").GDGT_dict[1][0].second),
              (std::vector<std::string>{"IIIa", "IIIa''", "IIIa'"}));
}

TEST(GetGdgt, EveryCallBuildsIndependentSets) {
    GdgtMetaSet first = get_gdgt("4");
    // Changing one returned set must not reach later calls: the second call still has start 10.0
    // and five dictionary entries.
    first.window[0].start = 12.5;  // the driver's write-back
    first.GDGT_dict[1].clear();
    const GdgtMetaSet second = get_gdgt("4");
    EXPECT_EQ(second.window[0].start.value, 10.0);
    EXPECT_EQ(second.GDGT_dict[1].size(), 5u);
}

}  // namespace
}  // namespace elutra::model
