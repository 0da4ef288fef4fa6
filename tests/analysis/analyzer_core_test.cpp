/*
 * Tests AnalyzerCore, which is built from channel names, a channel-to-compound map, peak
 * parameters and options that carry the schema type. Each test first conditions a trace by index,
 * from a SampleTable or from x and y vectors, and only then asks it for thresholds, nearest peaks,
 * fits, automatic picks or pointed places. A trace that was never conditioned, or whose
 * conditioning threw, makes trace() and baseline_threshold() throw ValueError. The signals are
 * synthetic chromatograms with known peak heights, centres and widths, so results can be checked
 * against the truth.
 */
#include "analysis/analyzer_core.hpp"

#include <gtest/gtest.h>
#include <sstream>

#include "input/sample_table.hpp"
#include "io/error.hpp"
#include "synthetic.hpp"

namespace elutra::analysis {
namespace {

using enum model::SchemaType;

// Builds a sample "S1" with a raw time column, the signal under channel "1302", and "rt_corr"
// holding every time plus `shift`, so a test can tell which time column the core used.
input::SampleTable table_of(const testing::Chromatogram& c, double shift) {
    input::SampleTable table("S1", c.x.size());
    table.set_column("RT (min)", c.x);
    // A copy, so the raw "RT (min)" column keeps the unshifted times.
    std::vector<double> corrected = c.x;
    for (double& t : corrected) {
        t += shift;
    }
    table.set_column("1302", c.y);
    table.set_column("rt_corr", corrected);
    return table;
}

// With a shift of 0.5 the first corrected time is 0.0 + 0.5 = 0.5, while single-channel data keeps
// the raw 0.0.
TEST(AnalyzerCore, TimeAxisIsTheCorrectedTimeExceptForSingleChannelData) {
    const auto c = testing::make_chromatogram(2000, 0.0, 0.01, {{100.0, 10.0, 0.05}}, 5.0);
    const auto table = table_of(c, 0.5);
    for (const auto& [schema, start] : {std::pair{multi_channel, 0.5}, {single_channel, 0.0}}) {
        AnalyzerCore core({"1302"}, {{"1302", std::string("IIIa")}}, {}, {.schema_type = schema});
        EXPECT_EQ(core.condition_trace(0, table).x.front(), start) << model::to_text(schema);
    }
    // Channel "1050" is not a column of the table, so conditioning throws KeyError and stores no
    // trace, which the ValueError from trace(0) then shows.
    AnalyzerCore missing({"1050"}, {}, model::PeakParameters{});
    EXPECT_THROW(missing.condition_trace(0, table), KeyError);
    EXPECT_THROW((void)missing.trace(0), ValueError);
}

// The small trace has height 20 on noise 0.1 and the large one height 900 on noise 2.0, so the
// noisier trace must get the higher threshold.
TEST(AnalyzerCore, EachTraceJudgesSelectionsByItsOwnThreshold) {
    const auto small = testing::make_chromatogram(2000, 0.0, 0.01, {{20.0, 10.0, 0.05}}, 5.0, 0.0, 0.1);
    const auto large = testing::make_chromatogram(2000, 0.0, 0.01, {{900.0, 10.0, 0.05}}, 50.0, 0.0, 2.0);
    AnalyzerCore core({"a", "b"}, {}, model::PeakParameters{});
    const double first = core.condition_trace(0, small.x, small.y).threshold;
    const double second = core.condition_trace(1, large.x, large.y).threshold;
    ASSERT_LT(first, second);
    // The quiet trace's peak stays a peak after the noisy trace below it was conditioned.
    PeakFit fit;
    // params[0] is the height. A height equal to trace 0's threshold is not below it, but on trace
    // 1 the same height is below the larger threshold.
    fit.params = {first, 10.0, 0.05};
    EXPECT_FALSE(core.below_threshold(0, fit));
    EXPECT_TRUE(core.below_threshold(1, fit));
    fit.params[0] = first - 1e-9;
    EXPECT_TRUE(core.below_threshold(0, fit));
    // A NaN height counts as below the threshold.
    fit.params[0] = NAN;
    EXPECT_TRUE(core.below_threshold(0, fit));
    EXPECT_EQ(core.baseline_threshold(1), second);
    AnalyzerCore unconditioned({"a"}, {}, model::PeakParameters{});
    EXPECT_THROW((void)unconditioned.baseline_threshold(0), ValueError);
}

TEST(AnalyzerCore, NearestPeakOnlyStrictlyWithinTheDistance) {
    const auto c = testing::make_chromatogram(2000, 0.0, 0.01, {{100.0, 10.0, 0.05}, {80.0, 12.0, 0.05}});
    AnalyzerCore core({"a"}, {}, model::PeakParameters{});
    const auto& trace = core.condition_trace(0, c.x, c.y);
    ASSERT_EQ(trace.peaks().size(), 2U);
    EXPECT_EQ(core.nearest_peak(0, 10.09, 0.1), trace.peaks()[0]);
    EXPECT_EQ(core.nearest_peak(0, 11.95, 0.1), trace.peaks()[1]);
    EXPECT_FALSE(core.nearest_peak(0, 10.0 + 0.1 + 1e-9, 0.1).has_value());
    EXPECT_FALSE(core.nearest_peak(0, 11.0, 0.25).has_value());
}

TEST(AnalyzerCore, QuantifiesByFittingOrDirectlyAndRejectsUndetectedPeaks) {
    const auto c = testing::make_chromatogram(2000, 0.0, 0.01, {{100.0, 10.0, 0.05}}, 5.0, 0.0, 0.1);
    struct Case {
        model::SchemaType schema;
        bool deconvolution;
        std::string label;
    };
    // The label follows the schema and the deconvolution flag: multi-channel data and
    // single-channel data with deconvolution are fitted as Single-Gaussian, and single-channel
    // data without deconvolution is quantified directly.
    for (const auto& k : std::vector<Case>{{multi_channel, false, "Single-Gaussian"},
                                           {single_channel, true, "Single-Gaussian"},
                                           {single_channel, false, "Direct"}}) {
        model::PeakParameters parameters;
        parameters.enable_peak_deconvolution = k.deconvolution;
        AnalyzerCore core({"a"}, {}, parameters, {.schema_type = k.schema});
        const auto& trace = core.condition_trace(0, c.x, c.y);
        ASSERT_EQ(trace.peaks().size(), 1U);
        EXPECT_EQ(core.quantify_peak(0, trace.peaks()[0]).model_type, k.label) << model::to_text(k.schema);
    }
    // A sample on the baseline, with no peak detected there, is no peak to quantify.
    AnalyzerCore core({"a"}, {}, model::PeakParameters{});
    core.condition_trace(0, c.x, c.y);
    // Sample 1500 lies at 15.0 min, five minutes past the only peak, so it is not a detected peak.
    EXPECT_THROW((void)core.quantify_peak(0, 1500), ValueError);
}

// Two compounds on one trace where the second has no maximum of its own (a shoulder, or the smaller
// of a pair one width apart): a later sample's automatic picks give each its own component and area,
// not the detected peak's fit twice.
TEST(AnalyzerCore, AutomaticPicksGiveAPeakWithoutAMaximumItsOwnComponent) {
    struct Case {
        const char* name;
        testing::PeakShape host, partner;
    };
    const Case cases[] = {
        {"5 % shoulder", {1000.0, 10.0, 0.1}, {50.0, 10.35, 0.1}},
        {"half-height partner one width after", {400.0, 10.0, 0.1}, {200.0, 10.24, 0.1}},
        {"half-height partner one width before", {400.0, 10.0, 0.1}, {200.0, 9.76, 0.1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A noise-free baseline at 0 with noise 1.0, and 4000 samples 0.005 min apart that cover
        // the two peaks.
        const auto trace = testing::make_chromatogram(4000, 0.0, 0.005, {c.host, c.partner}, 0.0, 0.0, 1.0);
        // One channel maps to both compounds, and the picks come back in this order: the host
        // first, then the partner.
        AnalyzerCore core({"1050"}, {{"1050", std::vector<std::string>{"IIIa", "IIIa'"}}}, model::PeakParameters{});
        core.condition_trace(0, trace.x, trace.y);
        // The reference places each compound at its true centre, which is where auto_picks looks
        // for it.
        PeakResults reference;
        reference.record("IIIa").retention_time = {c.host.cen};
        reference.record("IIIa'").retention_time = {c.partner.cen};
        const std::vector<PeakPick> picks = core.auto_picks(reference, {});
        ASSERT_EQ(picks.size(), 2U);
        ASSERT_TRUE(picks[0].fit && picks[1].fit) << picks[0].error << picks[1].error;
        // Each pick must resolve to its own sample, not both to the detected maximum.
        EXPECT_NE(picks[0].peak, picks[1].peak);
        // The host's area must be within 2 % of the truth, and the smaller partner's within 5 %.
        EXPECT_NEAR(picks[0].fit->area / c.host.area(), 1.0, 0.02);
        EXPECT_NEAR(picks[1].fit->area / c.partner.area(), 1.0, 0.05);
    }
}

// A place pointed at without a detected peak is a peak there only where the signal reaches the
// threshold.
TEST(AnalyzerCore, PointedPlaceNeedsSignalAboveTheThreshold) {
    // One peak of height 300 and width 0.1 at 10.0 on noise 1.0. At 10.15, 1.5 widths out, the
    // signal is still 300 × exp(-1.125) ≈ 97.
    const auto trace = testing::make_chromatogram(4000, 0.0, 0.005, {{300.0, 10.0, 0.1}}, 0.0, 0.0, 1.0);
    AnalyzerCore core({"1050"}, {}, model::PeakParameters{});
    const ConditionedTrace& t = core.condition_trace(0, trace.x, trace.y);
    const auto on_flank = core.pointed_place(0, 10.15);
    ASSERT_TRUE(on_flank.has_value());
    // The returned index is the sample nearest 10.15; the grid step is 0.005.
    EXPECT_NEAR(t.x[*on_flank], 10.15, 0.003);
    // 14.0 is 40 widths from the peak, where only noise remains.
    EXPECT_FALSE(core.pointed_place(0, 14.0).has_value());
}

TEST(AnalyzerCore, CollectsItsEntriesThroughTheCompoundMap) {
    AnalyzerCore core({"a"}, {{"a", std::string("Ia")}}, model::PeakParameters{});
    // Entries are keyed by trace index and an entry id, and this one records that channel "a" has
    // no peak.
    core.integrated_peaks.insert_or_assign({0, std::string("nopeak-1")}, make_no_peak("a", 4.0));
    std::ostringstream out;
    // The channel name "a" comes back under its compound "Ia", with the no-peak entry labelled
    // "Absent".
    const PeakResults results = core.collect_peak_data(out);
    ASSERT_NE(results.find("Ia"), nullptr);
    EXPECT_EQ(results.find("Ia")->model_type.front(), "Absent");
}

}  // namespace
}  // namespace elutra::analysis
