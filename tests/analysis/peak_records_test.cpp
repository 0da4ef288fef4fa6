/*
 * Checks how integrated peaks become per-compound records. collect_peak_data assigns each trace's
 * peaks to its compound names in retention order and warns about shortages. Failed and absent
 * peaks become records with undefined parameters. Also covered are _append_peak_data for direct
 * fits, the JSON layout of a record, and how PeakResults::update merges two result sets.
 */
#include "analysis/peak_records.hpp"

#include <cmath>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sstream>

namespace elutra::analysis {
namespace {

using ::testing::ElementsAre;

// Builds a Single-Gaussian entry with fixed amplitude and width and a three-point curve around rt;
// only the trace, time and area vary between tests.
IntegratedPeak fitted(const std::string& trace, double rt, double area) {
    PeakFit fit;
    fit.area = area;
    fit.params = {10.0, rt, 0.05};
    fit.uncertainties = std::array{0.1, 0.001, 0.002};
    fit.model_type = "Single-Gaussian";
    fit.curve_x = {rt - 0.1, rt, rt + 0.1};
    fit.curve_y = {0.0, 10.0, 0.0};
    return make_integrated_peak(trace, rt, fit);
}

// Trace 1302 has two peaks for three names. In time order, 29.8 goes to IIIa and 30.2 to IIIa'',
// and IIIa' gets no record. Trace 1050 has no entries at all, so it only produces a warning.
TEST(CollectPeakData, AssignsEntriesInRetentionOrderAndWarnsAboutShortages) {
    IntegratedPeaks entries;
    entries.insert_or_assign({0, std::size_t{3020}}, fitted("1302", 30.2, 5.0));
    entries.insert_or_assign({0, std::size_t{2980}}, fitted("1302", 29.8, 4.0));
    const TraceCompoundMap dict{
        {"1302", std::vector<std::string>{"IIIa", "IIIa''", "IIIa'"}},
        {"1050", std::string("Ia")}};
    std::ostringstream out;
    const PeakResults results = collect_peak_data(entries, dict, out);
    ASSERT_EQ(results.size(), 2U);
    EXPECT_THAT(results.find("IIIa")->retention_time, ElementsAre(29.8));
    EXPECT_THAT(results.find("IIIa''")->retention_time, ElementsAre(30.2));
    EXPECT_EQ(results.find("IIIa'"), nullptr);
    EXPECT_EQ(results.begin()->first, "IIIa");
    // The warnings come in one line each, both for 1302 before the one for 1050.
    EXPECT_EQ(out.str(),
              "Warning: Fewer peaks found than expected for trace 1302\n"
              "Warning: Not enough peaks to match all compounds for trace 1302\n"
              "Warning: No peaks found for trace 1050\n");
}

// X is named by two traces. It takes only the earliest of A's three peaks, then B's no-peak
// marker, and no warning is printed for A's extra peaks.
TEST(CollectPeakData, MarkersSingleNamesAndCompoundsOnTwoTraces) {
    IntegratedPeaks entries;
    entries.insert_or_assign({0, std::size_t{500}}, fitted("A", 12.0, 3.0));
    entries.insert_or_assign({0, std::size_t{300}}, fitted("A", 9.0, 2.0));
    entries.insert_or_assign({0, std::size_t{700}}, fitted("A", 15.0, 1.0));
    entries.insert_or_assign({1, std::string("nopeak-1")}, make_no_peak("B", 24.7));
    entries.insert_or_assign({2, std::size_t{40}}, make_failed_peak("C", 30.2, "FitNotConverged: no model"));
    const TraceCompoundMap dict{{"A", std::string("X")}, {"B", std::string("X")}, {"C", std::string("Y")}};
    std::ostringstream out;
    const PeakResults results = collect_peak_data(entries, dict, out);
    ASSERT_EQ(results.size(), 2U);
    // A failed fit has no area and its model type says why.
    const PeakRecord& y = *results.find("Y");
    EXPECT_TRUE(std::isnan(y.area[0]));
    // A failed fit's model type is its error text after "Fit failed: ".
    EXPECT_THAT(y.model_type, ElementsAre("Fit failed: FitNotConverged: no model"));
    EXPECT_TRUE(std::isnan(y.amplitude[0]));
    const PeakRecord& x = *results.find("X");
    EXPECT_THAT(x.area, ElementsAre(2.0, 0.0));  // earliest of trace A, then the marker of B
    EXPECT_THAT(x.retention_time, ElementsAre(9.0, 24.7));
    EXPECT_THAT(x.model_type, ElementsAre("Single-Gaussian", "Absent"));
    EXPECT_TRUE(std::isnan(x.amplitude[1]) && std::isnan(x.center[1]) && std::isnan(x.width[1]));
    EXPECT_TRUE(std::isnan(x.amplitude_unc[1]) && std::isnan(x.center_unc[1]) &&
                std::isnan(x.width_unc[1]));
    EXPECT_EQ(x.width_unc[0], 0.002);
    EXPECT_THAT(x.fit_x[0], ElementsAre(8.9, 9.0, 9.1));
    EXPECT_TRUE(x.fit_x[1].empty() && x.fit_y[1].empty());
    EXPECT_EQ(out.str(), "");
}

// insert_or_assign on an existing key replaces the value in place. With equal times the order of
// creation decides, so P gets the replacement (3.0) and Q gets 2.0.
TEST(CollectPeakData, EqualTimesKeepCreationOrderAndReplacementKeepsItsPlace) {
    IntegratedPeaks entries;
    entries.insert_or_assign({0, std::size_t{1}}, fitted("A", 5.0, 1.0));
    entries.insert_or_assign({0, std::size_t{2}}, fitted("A", 5.0, 2.0));
    entries.insert_or_assign({0, std::size_t{1}}, fitted("A", 5.0, 3.0));  // same peak selected again
    ASSERT_EQ(entries.size(), 2U);
    std::ostringstream out;
    const PeakResults results =
        collect_peak_data(entries, {{"A", std::vector<std::string>{"P", "Q"}}}, out);
    EXPECT_THAT(results.find("P")->area, ElementsAre(3.0));
    EXPECT_THAT(results.find("Q")->area, ElementsAre(2.0));
}

// A direct fit keeps its parameters but has no uncertainties, so those fields are NaN.
TEST(AppendPeakData, DirectResultsHaveParametersButUndefinedUncertainties) {
    PeakFit direct;
    direct.area = 7.0;
    direct.params = {5.0, 10.5, 0.8};
    direct.model_type = "Direct";
    PeakResults results;
    _append_peak_data(results, "C", make_integrated_peak("t", 10.5, direct));
    const PeakRecord& c = *results.find("C");
    EXPECT_THAT(c.width, ElementsAre(0.8));
    EXPECT_TRUE(std::isnan(c.amplitude_unc[0]));
    EXPECT_THAT(c.model_type, ElementsAre("Direct"));
}

// Fixes the key order and shows non-finite values written as bare NaN tokens. A no-peak record has
// area 0.0 and one empty fit curve.
TEST(PeakRecordJson, KeysInOrderWithNonFiniteTokens) {
    PeakResults results;
    _append_peak_data(results, "C", make_no_peak("t", 3.0));
    io::JsonDocument document;
    const io::JsonValue json = peak_record_json(*results.find("C"), document.GetAllocator());
    EXPECT_EQ(io::to_json_text(json, 0),
              "{\"Area\":[0.0],\"Retention Time\":[3.0],\"Model Type\":[\"Absent\"],"
              "\"Model Parameters\":{\"Amplitude\":[NaN],\"Center\":[NaN],\"Width\":[NaN],"
              "\"Amplitude Unc\":[NaN],\"Center Unc\":[NaN],\"Width Unc\":[NaN]},"
              "\"Fit\":{\"x\":[[]],\"y\":[[]]}}");
}

// B is replaced where it stands and C, which is new, goes at the end.
TEST(PeakResults, UpdateReplacesSameCompoundsAndAppendsNewOnes) {
    PeakResults reference;
    _append_peak_data(reference, "A", make_no_peak("t", 1.0));
    _append_peak_data(reference, "B", make_no_peak("t", 2.0));
    PeakResults later;
    _append_peak_data(later, "B", make_no_peak("t", 2.5));
    _append_peak_data(later, "C", make_no_peak("t", 3.0));
    reference.update(later);
    std::vector<std::string> names;
    for (const auto& [name, record] : reference) {
        names.push_back(name);
    }
    EXPECT_THAT(names, ElementsAre("A", "B", "C"));
    EXPECT_THAT(reference.find("B")->retention_time, ElementsAre(2.5));
}

}  // namespace
}  // namespace elutra::analysis
