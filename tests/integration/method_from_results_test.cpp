// A method from a finished run's outputs: what it takes from them, and what it says when they
// lack something it needs.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sstream>

#include "driver_fixture.hpp"
#include "integration/method_from_results.hpp"
#include "io/error.hpp"

namespace elutra::integration {
namespace {
using ::testing::HasSubstr;
using testing::TempFolder;

// Both paths are relative to the run folder given to method_from_results.
constexpr const char* results_table = "Output_Elutra/results_peak_area.csv";
// Per-sample records sit under the output folder, one JSON file per sample name.
constexpr const char* s1_record = "Output_Elutra/Individual Samples/S1.json";

// S1's record: the standard at 15.02 min, GDGT-0 never integrated, GDGT-1 and GDGT-1b at 27 and 28,
// and GDGT-X, which the groups do not know.
constexpr const char* picked_record = R"({"Sample Name": "S1",
    "Reference": {"Standard": {"Area": [250.0], "Retention Time": [15.02], "Model Type": ["Single-Gaussian"]}},
    "isoGDGTs": {"GDGT-0": 0,
                 "GDGT-1": {"Area": [150.0], "Retention Time": [27.0], "Model Type": ["Multi-Gaussian"]},
                 "GDGT-1b": {"Area": [0.0], "Retention Time": [28.0], "Model Type": ["Absent"]},
                 "GDGT-X": {"Area": [9.0], "Retention Time": [30.0], "Model Type": ["Single-Gaussian"]}}})";

// The table lists S1 and S2, but only S1's record is written. It is the reference sample, so every
// pick comes from it and S2's areas play no part.
TEST(MethodFromResults, TakesTheFirstSamplesPicksInTheGroupsOrderAndSaysWhatItLeftOut) {
    const TempFolder folder;
    folder.write("S1.csv", testing::default_sample_csv());
    folder.write(results_table, "Sample Name,Standard,GDGT-1\nS1,250.0,150.0\nS2,251.0,149.0\n");
    folder.write(s1_record, picked_record);
    std::ostringstream notes;
    // A tolerance of 0.1 is applied to every compound, replacing the 0.25 of each group's record.
    const model::Method method =
        method_from_results(folder.path(), {.tolerance = 0.1, .groups = testing::two_group_set()}, notes);

    // An HPLC method results here because the folder holds the default sample CSV.
    EXPECT_EQ(method.mode, model::Mode::hplc);
    ASSERT_EQ(method.groups.size(), 2U);
    // Group windows come from the given group set, not from the outputs.
    EXPECT_EQ(method.groups[1].window, testing::two_group_set().window[1]);
    // The trace order is the groups' (1302 before 1300); a marker's time counts as a pick.
    EXPECT_EQ(method.compounds, (std::vector<model::MethodCompound>{{"Standard", "Reference", "744", 15.02, 0.1},
                                                                    {"GDGT-1", "isoGDGTs", "1300", 27.0, 0.1},
                                                                    {"GDGT-1b", "isoGDGTs", "1300", 28.0, 0.1}}));
    // GDGT-0 is stored as 0 instead of an object, so it has no time and is dropped. Its absence
    // leaves 1300 as the only isoGDGTs trace in the compounds.
    EXPECT_THAT(notes.str(), HasSubstr("Left out: GDGT-0 has no retention time in the record of S1."));
    // GDGT-X sits in a known group but no group names its trace, so it cannot become a compound.
    EXPECT_THAT(notes.str(), HasSubstr("Left out: GDGT-X of isoGDGTs: the compound groups do not say which trace"));
    EXPECT_THAT(notes.str(), HasSubstr("Settings and retention-time alignment: the outputs do not record them"));
}

// Each case builds a fresh folder holding only its listed files, so one missing or faulty piece
// reaches the message.
TEST(MethodFromResults, OutputsThatLackWhatAMethodNeedsAreNamed) {
    const struct {
        const char* name;
        std::vector<std::pair<std::string, std::string>> files;
        std::string message;
    } cases[] = {
        {"no results table", {{"S1.csv", testing::default_sample_csv()}}, "There is no results table"},
        {"no record",
         {{"S1.csv", testing::default_sample_csv()}, {results_table, "Sample Name,Standard\nS1,250.0\n"}},
         "The record of the reference sample S1 is missing"},
        {"an unknown group",
         {{"S1.csv", testing::default_sample_csv()},
          {results_table, "Sample Name,X\nS1,1.0\n"},
          {s1_record, R"({"Sample Name": "S1", "Mystery": {"X": 0}})"}},
         "holds the group 'Mystery', which the compound groups do not hold"},
        {"nothing picked",
         {{"S1.csv", testing::default_sample_csv()},
          {results_table, "Sample Name,Standard\nS1,\n"},
          {s1_record, R"({"Sample Name": "S1", "Reference": {"Standard": 0}})"}},
         "holds no retention time of any compound"},
        {"a General run without its window",
         {{"S1.csv", "RT (min),Signal\n0.0,1.0\n0.1,2.0\n0.2,1.0\n"},
          {results_table, "Sample Name,A\nS1,1.0\n"},
          {s1_record, picked_record}},
         "do not record its window"},
    };
    // Any Error subclass is accepted, since a missing table and a faulty record may raise
    // different types. A case that does not throw records a failure.
    for (const auto& c : cases) {
        const TempFolder folder;
        for (const auto& [name, content] : c.files) folder.write(name, content);
        std::ostringstream notes;
        try {
            // Only the group set is passed; the tolerance is left at its default because no case
            // gets as far as building compounds.
            method_from_results(folder.path(), {.groups = testing::two_group_set()}, notes);
            ADD_FAILURE() << c.name << ": no error";
        } catch (const Error& error) {
            EXPECT_THAT(error.what(), HasSubstr(c.message)) << c.name;
        }
    }
}

}  // namespace
}  // namespace elutra::integration
