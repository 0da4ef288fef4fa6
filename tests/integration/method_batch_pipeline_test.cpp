// The pieces a batch run is built of: samples prepared ahead and handed over in order, samples
// aligned one at a time as the whole folder is, results rows appended to the file, and the
// progress bar's line.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "input/time_normalization.hpp"
#include "integration/console_progress.hpp"
#include "integration/results_table.hpp"
#include "integration/sample_feed.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"
#include "temp_folder.hpp"

namespace elutra::integration {
namespace {
namespace fs = std::filesystem;

PreparedSample named(std::size_t index) { return {input::SampleTable("S" + std::to_string(index), 0), {}}; }

// Early samples take longest, so the workers finish them last; the loop still gets them in order,
// and no worker runs more than `ahead` samples past the one the loop waits for.
TEST(SampleFeedTest, HandsSamplesOverInOrderWithAFewPreparedAhead) {
    constexpr std::size_t count = 12;
    constexpr std::size_t ahead = 3;
    std::atomic<std::size_t> taken = 0;
    std::atomic<std::size_t> furthest_ahead = 0;
    SampleFeed feed(
        count,
        [&](std::size_t index) {
            const std::size_t lead = index - taken.load();
            for (std::size_t seen = furthest_ahead.load(); lead > seen && !furthest_ahead.compare_exchange_weak(seen, lead);) {
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(index % 3 == 0 ? 20 : 1));
            return named(index);
        },
        3, ahead);
    for (std::size_t i = 0; i < count; ++i) {
        EXPECT_EQ(feed.next().table.sample_name(), "S" + std::to_string(i));
        taken = i + 1;
    }
    EXPECT_LE(furthest_ahead.load(), ahead);
}

TEST(SampleFeedTest, AFailedSampleFailsInItsTurnAfterTheSamplesBeforeIt) {
    SampleFeed feed(5, [](std::size_t index) {
        if (index == 2) throw ParseError("S2 is not a CSV file");
        return named(index);
    });
    EXPECT_EQ(feed.next().table.sample_name(), "S0");
    EXPECT_EQ(feed.next().table.sample_name(), "S1");
    EXPECT_THROW(feed.next(), ParseError);
}

input::SampleTable sample_with_peak(const std::string& name, double apex) {
    input::SampleTable table(name, 301);
    std::vector<double> time(301);
    std::vector<double> signal(301);
    for (std::size_t i = 0; i < time.size(); ++i) {
        time[i] = 10.0 + 0.02 * static_cast<double>(i);
        signal[i] = 100.0 * std::exp(-std::pow((time[i] - apex) / 0.1, 2));
    }
    table.set_column("RT (min)", time);
    table.set_column("744", signal);
    return table;
}

// Aligning sample by sample on the first gives the folder's own alignment, for every setting.
TEST(TimeAlignmentTest, AligningOneSampleAtATimeEqualsAligningTheFolder) {
    const input::TimeNormalizationSettings settings[] = {
        {.enabled = true, .reference_trace = "744"},
        {.enabled = true, .reference_trace = "744", .reference_window = model::TimeWindow{io::Number(12.0), io::Number(14.0)}},
        {.enabled = true, .reference_trace = "744", .reference_window = model::TimeWindow{io::Number(10.0), io::Number(11.0)}},
        {.enabled = false, .reference_trace = "744"},
        {.enabled = true, .reference_trace = "1302"},
    };
    for (const auto& setting : settings) {
        std::vector<input::SampleTable> folder = {sample_with_peak("S1", 13.0), sample_with_peak("S2", 13.3),
                                                  sample_with_peak("S3", 12.7), sample_with_peak("S4", 15.5)};
        std::vector<input::SampleTable> one_by_one = folder;
        input::time_normalization(folder, setting);
        const input::TimeAlignment alignment(one_by_one.front(), setting);
        for (std::size_t i = 0; i < folder.size(); ++i) {
            alignment.align(one_by_one[i]);
            const auto expected = folder[i].column("rt_corr");
            const auto aligned = one_by_one[i].column("rt_corr");
            EXPECT_TRUE(std::equal(expected.begin(), expected.end(), aligned.begin(), aligned.end()))
                << folder[i].sample_name() << " with window " << setting.reference_window.has_value();
        }
    }
}

ResultsRow row(const std::string& name, std::vector<std::pair<std::string, double>> areas) {
    ResultsRow result(name);
    for (const auto& [compound, area] : areas) result.set(compound, area);
    return result;
}

// After each save the file holds what write() would write, whether the rows were appended or a
// new column had the file rewritten; a file edited by hand is rewritten by the first save.
TEST(ResultsTableSaveTest, TheFileAlwaysHoldsTheWholeTable) {
    const testing::TempFolder folder;
    const fs::path path = folder / "results_peak_area.csv";
    folder.write("results_peak_area.csv", "Sample Name,GDGT-0\nS0,1.50");  // by hand: no line end
    io::CsvReadOptions read;
    read.text_columns = {"Sample Name"};
    ResultsTable table(io::read_csv(path, read));
    const std::vector<ResultsRow> rows = {row("S1", {{"GDGT-0", 2.0}}),
                                          row("S2", {{"GDGT-0", std::nan("")}}),
                                          row("S3", {{"GDGT-0", 3.25}, {"GDGT-1", 0.5}}),
                                          row("S4", {{"GDGT-1", 7.0}}),
                                          row("S5", {{"GDGT-0", 1e-300}, {"GDGT-1", 4.0}})};
    const fs::path whole = folder / "whole.csv";
    for (const auto& added : rows) {
        table.append(added);
        table.save(path, added.sample_name() == "S5");
        table.write(whole);
        EXPECT_EQ(io::read_text_file(path), io::read_text_file(whole)) << added.sample_name();
    }
    EXPECT_EQ(io::read_text_file(path), "Sample Name,GDGT-0,GDGT-1\nS0,1.5,\nS1,2.0,\nS2,,\nS3,3.25,0.5\nS4,,7.0\nS5,1e-300,4.0\n");
}

TEST(ProgressLineTest, ShowsTheSamplesSavedTheRateAndTheTimeLeft) {
    const struct {
        std::size_t done, total;
        double seconds;
        const char* line;
    } cases[] = {
        {0, 40, 0.0, "[....................]  0/40 samples"},
        {10, 40, 2.0, "[#####...............] 10/40 samples  5.0/s  6 s left"},
        {39, 40, 3.0, "[###################.] 39/40 samples  13.0/s  1 s left"},
        {40, 40, 4.0, "[####################] 40/40 samples  10.0/s"},
        {0, 0, 0.0, "[####################] 0/0 samples"},
    };
    for (const auto& c : cases) EXPECT_EQ(progress_line(c.done, c.total, c.seconds), c.line) << c.done << "/" << c.total;
}

}  // namespace
}  // namespace elutra::integration
