/*
 * Checks plotting one label's intensities against retention time, from a data file directly and
 * from a directory that finds the file by name without regard to case. The tests check that the
 * axis limits follow the data with margins, and that an unknown label raises an error with its
 * message.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "analysis/window/data_file_plot.hpp"
#include "io/error.hpp"

namespace elutra::analysis {
namespace {

// An MS file of three scans over the labels 50, 51 and 52.
corvane::DataFile ms_file() {
    // Rows are scans at times 1, 2 and 3, and columns are labels 50, 51 and 52, so label 51 reads
    // 200, 400 and 100.
    corvane::RowMatrix<std::uint32_t> counts(3, 3);
    counts << 10, 200, 5,  //
        20, 400, 6,        //
        30, 100, 7;
    return corvane::DataFile("run/MSD1.MS", "MS", std::vector<double>{1.0, 2.0, 3.0},
                             std::vector<double>{50.0, 51.0, 52.0}, corvane::Matrix(counts), {});
}

TEST(DataFilePlot, DrawsTheRequestedLabelAgainstRetentionTime) {
    figure::Figure fig = plot(ms_file(), corvane::Label(std::int64_t{51}), {.color = Qt::red});
    EXPECT_TRUE(fig.exists());
    ASSERT_EQ(fig.axes_count(), 1);
    // Limits follow the data with 5 % margins: times 1..3, values 100..400 of label 51.
    const auto [left, right] = fig.axes(0).xlim();
    const auto [bottom, top] = fig.axes(0).ylim();
    EXPECT_NEAR(left, 0.9, 1e-9);
    EXPECT_NEAR(right, 3.1, 1e-9);
    EXPECT_NEAR(bottom, 85.0, 1e-9);
    EXPECT_NEAR(top, 415.0, 1e-9);
    fig.close();
}

TEST(DataFilePlot, DirectoryFindsTheFileInAnyCaseAndUnknownLabelsFail) {
    const corvane::DataDirectory directory("RUN01.D", {ms_file()}, {});
    figure::Figure fig = plot(directory, "msd1.ms", corvane::Label(52.0));
    // Label 52 reads 5, 6 and 7, so its top limit is 7 + 0.1. A floating-point label matches the
    // integer label 52 here.
    EXPECT_NEAR(fig.axes(0).ylim().second, 7.1, 1e-9);
    fig.close();
    try {
        (void)plot(directory, "MSD1.MS", corvane::Label(53.0));
        ADD_FAILURE() << "an unknown label must fail";
    } catch (const Error& error) {
        // The message prints the label as 53.0 and the file name as stored, not as requested.
        EXPECT_STREQ(error.what(), "Label 53.0 not in MSD1.MS.");
    }
}

}  // namespace
}  // namespace elutra::analysis
