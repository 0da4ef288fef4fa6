/*
 * Tests discrete_time_shift, which finds the time of the tallest qualifying peak of one trace
 * inside an open window. It also tests time_normalization, which writes an "rt_corr" column into
 * each table in place. The first table's peak on the reference trace is the target, and every
 * other table is shifted so its own peak lands there. When normalization is off or has no trace,
 * "rt_corr" is a copy of the time column.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "input/time_normalization.hpp"
#include "io/error.hpp"

namespace elutra::input {
namespace {

using Values = std::vector<double>;
constexpr double nan = std::numeric_limits<double>::quiet_NaN();
constexpr double inf = std::numeric_limits<double>::infinity();

// Column order is time, trace, then "Sample Name".
SampleTable sample(const std::string& name, Values time, Values signal) {
    SampleTable table(name, time.size());
    table.set_column("RT (min)", std::move(time));
    table.set_column("744", std::move(signal));
    table.add_sample_name_column();
    return table;
}

// Times 10.0, 10.5, ... 30.0 with one Gaussian peak of the given height at centre.
SampleTable peak_sample(const std::string& name, double centre, double height = 100.0) {
    Values time;
    Values signal;
    for (int i = 0; i <= 40; ++i) {
        time.push_back(10.0 + 0.5 * i);
        signal.push_back(height * std::exp(-std::pow((time.back() - centre) / 0.8, 2)));
    }
    return sample(name, std::move(time), std::move(signal));
}

Values rt_corr(const SampleTable& table) {
    const auto span = table.column("rt_corr");
    return {span.begin(), span.end()};
}

Values time_of(const SampleTable& table) {
    const auto span = table.column("RT (min)");
    return {span.begin(), span.end()};
}

// The default window of 10 to 30 spans all of peak_sample's times; std::nullopt leaves the choice
// of window to time_normalization.
TimeNormalizationSettings on(std::optional<model::TimeWindow> window = model::TimeWindow{10.0, 30.0}) {
    return {.enabled = true, .reference_trace = "744", .reference_window = window};
}

// The wide 0 to 100 window keeps every test row strictly inside it.
std::optional<double> shift(const Values& time, const Values& signal, double lower = 0.0, double upper = 100.0) {
    return discrete_time_shift(sample("S", time, signal), lower, upper, "RT (min)", "744");
}

TEST(DiscreteTimeShift, PicksTheTallestQualifyingPeakInsideTheOpenWindow) {
    struct Case {
        const char* what;
        Values time;
        Values signal;
        std::optional<double> expected;
    };
    const Values t{1, 2, 3, 4, 5, 6, 7};
    // A flat top at times 2 to 5 gives its left middle sample, time 3. NaN signals count as 0,
    // infinity as the largest finite value, rows without a time drop out, and neighbours follow
    // table order, not sorted time. With all-negative data the prominence must reach 1e-9, so
    // 5e-10 fails and 1e-6 passes.
    const Case cases[] = {
        {"tallest of two", t, {0, 3, 0, 5, 0, 1, 0}, 4.0},
        {"earliest of equal peaks", t, {0, 5, 0, 5, 0, 1, 0}, 2.0},
        {"flat top: left middle sample", t, {0, 2, 2, 2, 2, 0, 0}, 3.0},
        {"flat line", t, {2, 2, 2, 2, 2, 2, 2}, std::nullopt},
        {"edges are never peaks", t, {9, 1, 1, 1, 1, 1, 9}, std::nullopt},
        {"missing value counts as 0", t, {0, 2, nan, 1, 0, 0, 0}, 2.0},
        {"infinity as the largest finite value", t, {0, inf, 0, 5, 0, 0, 0}, 2.0},
        // The tallest maximum (99) rises only 1 above its base: under 5% of 99.
        {"prominence threshold", t, {0, 50, 10, 98, 99, 98, 99.5}, 2.0},
        {"negative data: threshold 1e-9", {1, 2, 3}, {-5, -5 + 5e-10, -5}, std::nullopt},
        {"negative data: prominence above 1e-9", {1, 2, 3}, {-5, -5 + 1e-6, -5}, 2.0},
        {"missing times drop out", {1, 2, nan, 3, 4}, {0, 1, 1000, 0.5, 0}, 2.0},
        {"rows follow table order, unsorted", {3, 1, 2}, {0, 7, 0}, 1.0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(shift(c.time, c.signal), c.expected) << c.what;
    }
}

TEST(DiscreteTimeShift, ExcludesRowsOnTheWindowBoundsAndMissingColumns) {
    // A huge value at 10.0 or 30.0 would raise the threshold above the small peak at 20.
    const Values time{10.0, 15.0, 20.0, 25.0, 30.0};
    // A row at 10 or 30 lies outside the open window 10 to 30. It lies inside 9 to 31, where its
    // 1000 lifts the threshold past the peak of 10.
    for (const Values& signal : {Values{1000, 0, 10, 0, 0}, Values{0, 0, 10, 0, 1000}}) {
        EXPECT_EQ(shift(time, signal, 10.0, 30.0), 20.0);
        EXPECT_EQ(shift(time, signal, 9.0, 31.0), std::nullopt);
    }
    // The open window 30 to 40 holds no rows.
    EXPECT_EQ(shift(time, {0, 0, 10, 0, 0}, 30.0, 40.0), std::nullopt);
    // A trace the table lacks gives no peak instead of an error.
    EXPECT_EQ(discrete_time_shift(sample("S", time, {0, 0, 10, 0, 0}), 0, 40, "RT (min)", "1302"), std::nullopt);
}

TEST(TimeNormalization, CopiesTheTimeColumnWhenNotAsked) {
    // Default settings, no trace, an empty trace and a disabled setting all count as off.
    const TimeNormalizationSettings off_cases[] = {
        {},
        {.enabled = true},
        {.enabled = true, .reference_trace = ""},
        {.enabled = false, .reference_trace = "744", .reference_window = model::TimeWindow{10.0, 30.0}},
    };
    for (const auto& settings : off_cases) {
        std::vector<SampleTable> data{peak_sample("S1", 20.0), peak_sample("S2", 21.0)};
        const NormalizedData result = time_normalization(data, settings);
        EXPECT_TRUE(result.iref);
        ASSERT_EQ(result.data.size(), 2u);
        // The result refers to the input tables rather than to copies.
        EXPECT_EQ(&result.data[0], &data[0]);
        for (const auto& table : data) {
            EXPECT_EQ(rt_corr(table), time_of(table));
            EXPECT_EQ(table.column_names().back(), "rt_corr");
        }
    }
}

TEST(TimeNormalization, MovesEachSampleOntoTheReferencePeak) {
    std::vector<SampleTable> data{peak_sample("S1", 20.0), peak_sample("S2", 20.5), peak_sample("S3", 19.0)};
    // S4 has no reference trace, S5 a flat one: both stay uncorrected.
    data.push_back(sample("S5", {15, 20, 25}, {1, 1, 1}));
    SampleTable no_trace("S4", 2);
    no_trace.set_column("RT (min)", {15, 20});
    data.push_back(std::move(no_trace));

    (void)time_normalization(data, on());
    for (std::size_t row = 0; row < data[1].row_count(); ++row) {
        // S2's peak at 20.5 moves 0.5 earlier and S3's at 19 moves 1.0 later, both onto S1's 20.
        EXPECT_NEAR(rt_corr(data[1])[row], time_of(data[1])[row] - 0.5, 1e-12);
        EXPECT_NEAR(rt_corr(data[2])[row], time_of(data[2])[row] + 1.0, 1e-12);
    }
    EXPECT_EQ(rt_corr(data[0]), time_of(data[0]));
    EXPECT_EQ(rt_corr(data[3]), time_of(data[3]));
    EXPECT_EQ(rt_corr(data[4]), time_of(data[4]));

    // Running again replaces "rt_corr" rather than adding a second one.
    (void)time_normalization(data, on());
    EXPECT_EQ(data[1].column_names(), (std::vector<std::string>{"RT (min)", "744", "Sample Name", "rt_corr"}));
}

TEST(TimeNormalization, AShiftOfAFractionOfTheSamplingStep) {
    // Same sampling grid, peak sampled 0.12 min later: the sample moves 0.12 earlier.
    Values time;
    // Both centres, 12.0 and 12.12, lie on the 0.01 grid.
    for (int i = 0; i <= 400; ++i) {
        time.push_back(10.0 + 0.01 * i);
    }
    auto signal_at = [&](double centre) {
        Values signal;
        for (const double t : time) {
            signal.push_back(std::exp(-std::pow((t - centre) / 0.3, 2)));
        }
        return signal;
    };
    std::vector<SampleTable> data{sample("S1", time, signal_at(12.0)), sample("S2", time, signal_at(12.12))};
    (void)time_normalization(data, on(model::TimeWindow{11.0, 13.0}));
    for (std::size_t row = 0; row < time.size(); ++row) {
        EXPECT_NEAR(rt_corr(data[1])[row], time[row] - 0.12, 1e-9);
    }
}

TEST(TimeNormalization, LeavesEverySampleWhenTheReferenceHasNoPeak) {
    // The reference S1 is flat, so there is no target and S2 keeps its times.
    std::vector<SampleTable> data{sample("S1", {15, 20, 25}, {1, 1, 1}), peak_sample("S2", 21.0)};
    (void)time_normalization(data, on());
    EXPECT_EQ(rt_corr(data[1]), time_of(data[1]));
}

TEST(TimeNormalization, DefaultWindowIsTheFirstSampleTimeRange) {
    // The first sample spans 10.5..30 once its missing first time is ignored; peaks at 20 and 22.
    std::vector<SampleTable> data{peak_sample("S1", 20.0), peak_sample("S2", 22.0)};
    // This NaN first time is skipped when the window is taken from S1.
    data[0].column("RT (min)")[0] = nan;
    (void)time_normalization(data, on(std::nullopt));
    // S2's peak at 22 moves to 20, so its first time of 10.0 becomes 8.0.
    EXPECT_NEAR(rt_corr(data[1])[0], 8.0, 1e-12);

    std::vector<SampleTable> none;
    // With no tables and no window there is no range to take, so it throws; with normalization
    // off, no range is needed.
    EXPECT_THROW((void)time_normalization(none, on(std::nullopt)), ValueError);
    EXPECT_NO_THROW((void)time_normalization(none, {}));
}

}  // namespace
}  // namespace elutra::input
