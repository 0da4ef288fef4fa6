/*
 * Checks SampleTable, a fixed-length table of named numeric columns plus a text "Sample Name"
 * column. The tests cover column order, in-place replacement, writable spans, and the errors for
 * missing or ill-fitting columns.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "input/sample_table.hpp"
#include "io/error.hpp"

namespace elutra::input {
namespace {

// The row count of 3 is fixed at construction, and "Sample Name" lands between the two numeric
// columns.
SampleTable two_column_table() {
    SampleTable table("S1", 3);
    table.set_column("RT (min)", {1.0, 2.0, 3.0});
    table.add_sample_name_column();
    table.set_column("744", {5.0, NAN, 7.0});
    return table;
}

TEST(SampleTable, KeepsColumnOrderAndReplacesInPlace) {
    SampleTable table = two_column_table();
    table.set_column("rt_corr", {0.9, 1.9, 2.9});
    table.set_column("RT (min)", {1.5, 2.5, 3.5});
    table.add_sample_name_column();  // already placed: stays where it is
    EXPECT_EQ(table.column_names(), (std::vector<std::string>{"RT (min)", "Sample Name", "744", "rt_corr"}));
    EXPECT_EQ(table.column("RT (min)")[0], 1.5);
    EXPECT_EQ(table.column("rt_corr")[2], 2.9);
    EXPECT_TRUE(std::isnan(table.column("744")[1]));
}

TEST(SampleTable, SpansWriteThroughToTheTable) {
    SampleTable table = two_column_table();
    // column returns a mutable span over the table's storage, so writes through it are visible in
    // the table.
    auto values = table.column("744");
    values[1] = 6.0;
    EXPECT_EQ(std::as_const(table).column("744")[1], 6.0);
}

TEST(SampleTable, RejectsMissingTextAndMisfittingColumns) {
    SampleTable table = two_column_table();
    EXPECT_THROW((void)table.column("1302"), KeyError);
    // The text column exists, but column() only serves numbers; find_column reports absence
    // without throwing.
    EXPECT_THROW((void)table.column("Sample Name"), KeyError);
    EXPECT_FALSE(table.find_column("1302").found);
    EXPECT_TRUE(table.has_column("Sample Name"));
    EXPECT_THROW(table.set_column("rt_corr", {1.0, 2.0}), ValueError);
    EXPECT_THROW(table.set_column("Sample Name", {1.0, 2.0, 3.0}), ValueError);
}

}  // namespace
}  // namespace elutra::input
