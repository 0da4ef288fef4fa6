/*
 * Checks manual_window_data, which turns one sample of a run, its integration metadata and the fit
 * settings into a time window with its corrected signal, detected peaks and the valley between
 * each pair of peaks. Every test builds the same synthetic run with three peaks. The tests cover
 * the window bounds from label times or stored limits, the valley positions, and the inputs that
 * must throw.
 */
#include "fid/manual_window.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <optional>
#include <utility>

#include "io/error.hpp"
#include "numeric/curve_models.hpp"

namespace elutra::fid {
namespace {

// Peaks 50 high at 2, 3 and 4 min on a level of 5, sampled every 0.005 min from 0 to 6 min.
RunData three_peak_run(IntegrationMetadata meta) {
    std::vector<double> time, signal;
    // Gives 1201 samples from 0 to 6 min: sample k is at k × 0.005 min, so the apexes at 2, 3 and
    // 4 min fall on indices 400, 600 and 800.
    for (int k = 0; k <= 1200; ++k) {
        const double t = k * 0.005;
        double y = 5.0 + 0.01 * std::sin(37.0 * t);
        for (const double cen : {2.0, 3.0, 4.0}) y += numeric::gaussian(t, 50.0, cen, 0.03);
        time.push_back(t);
        signal.push_back(y);
    }
    RunData run;
    SampleRecord record;
    record.raw_data.columns = {{"t", time}, {"s", signal}};
    run.samples.insert_or_assign("S1", record);
    // These column names must match the keys given to raw_data.columns; the last test clears
    // signal_column to show that an unnamed column is an error.
    meta.time_column = "t";
    meta.signal_column = "s";
    run.integration_metadata = std::move(meta);
    return run;
}

// The command line's defaults with both fit modes.
model::FidParameters manual_settings() {
    model::FidParameters settings;
    settings.gaussian_fit_mode = model::FitMode::both;
    return settings;
}

TEST(FidManualWindow, TheWindowSpansTheLabelledTimesOrTheStoredLimits) {
    struct Case {
        IntegrationMetadata meta;
        double lo, hi;
    };
    // Both cases give a window reaching 0.4 min past its span on each side: label times 2 to 4
    // give 1.6 to 4.4, and the stored limits 2.5 to 3.5 (the second case has no label times) give
    // 2.1 to 3.9; the 0.005 tolerance below is one sample step.
    const Case cases[] = {
        {IntegrationMetadata{{"C20", "C22", "C24"}, {2.0, 3.0, 4.0}, std::nullopt, {}, {}}, 1.6, 4.4},
        {IntegrationMetadata{{"C20", "C22"}, {}, std::pair<double, double>(2.5, 3.5), {}, {}}, 2.1, 3.9},
    };
    for (const Case& c : cases) {
        const ManualWindowData data = manual_window_data(three_peak_run(c.meta), "S1", manual_settings());
        EXPECT_EQ(data.labels, c.meta.labels);
        ASSERT_FALSE(data.x.empty());
        EXPECT_NEAR(data.x.front(), c.lo, 0.005);
        EXPECT_NEAR(data.x.back(), c.hi, 0.005);
        EXPECT_EQ(data.corrected.size(), data.x.size());
    }
}

TEST(FidManualWindow, EveryPairOfPeaksHasTheLowestSampleBetweenThemAsValley) {
    const RunData run = three_peak_run(IntegrationMetadata{{"C20", "C22", "C24"}, {2.0, 3.0, 4.0}, std::nullopt, {}, {}});
    const ManualWindowData data = manual_window_data(run, "S1", manual_settings());
    const std::vector<std::size_t>& peaks = data.peaks.positions;
    ASSERT_GE(peaks.size(), 3u);
    EXPECT_NEAR(data.x[peaks.front()], 2.0, 0.006);  // the first labelled peak is found
    ASSERT_EQ(data.valleys.size(), peaks.size() - 1);
    for (std::size_t i = 0; i + 1 < peaks.size(); ++i) {
        const auto first = data.corrected.begin() + static_cast<std::ptrdiff_t>(peaks[i]);
        const auto last = data.corrected.begin() + static_cast<std::ptrdiff_t>(peaks[i + 1]) + 1;
        // min_element returns the first of equal minima, so each valley must be the earliest
        // lowest corrected sample between the two apexes, both apexes included through the +1 on
        // last.
        EXPECT_EQ(data.corrected.begin() + static_cast<std::ptrdiff_t>(data.valleys[i]), std::min_element(first, last))
            << i;
    }
}

TEST(FidManualWindow, WhatCannotGiveAWindowIsAnError) {
    const model::FidParameters settings = manual_settings();
    // In order: no labels at all; a label with neither a time nor stored limits; a time of 60 min,
    // past the end of the 6 min run; an unknown sample, which is a KeyError rather than a
    // ValueError; and a signal column left unnamed.
    EXPECT_THROW((void)manual_window_data(three_peak_run({}), "S1", settings), ValueError);  // no labels
    const IntegrationMetadata no_limits{{"C20"}, {}, std::nullopt, {}, {}};
    EXPECT_THROW((void)manual_window_data(three_peak_run(no_limits), "S1", settings), ValueError);
    const IntegrationMetadata outside{{"C99"}, {60.0}, std::nullopt, {}, {}};
    EXPECT_THROW((void)manual_window_data(three_peak_run(outside), "S1", settings), ValueError);
    const IntegrationMetadata fine{{"C20"}, {2.0}, std::nullopt, {}, {}};
    EXPECT_THROW((void)manual_window_data(three_peak_run(fine), "S2", settings), KeyError);
    RunData unnamed = three_peak_run(fine);
    unnamed.integration_metadata->signal_column.reset();
    EXPECT_THROW((void)manual_window_data(unnamed, "S1", settings), ValueError);
}

}  // namespace
}  // namespace elutra::fid
