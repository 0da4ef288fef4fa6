#include "numeric/peaks.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include <gtest/gtest.h>

#include "reference_table.hpp"

namespace elutra::numeric {
namespace {

// The textbook walk, one peak at a time, to cross-check the single-pass bases.
void naive_bases(const std::vector<double>& y, std::size_t peak, std::size_t& left, std::size_t& right) {
    left = right = peak;
    for (std::size_t i = peak + 1; i-- > 0 && y[i] <= y[peak];)
        if (y[i] < y[left]) left = i;
    for (std::size_t i = peak; i < y.size() && y[i] <= y[peak]; ++i)
        if (y[i] < y[right]) right = i;
}

void expect_matches(const testing::ReferenceTable& table, const std::string& name, const Peaks& peaks) {
    EXPECT_EQ(peaks.positions, table.positions(name + "_positions"));
    EXPECT_EQ(peaks.left_bases, table.positions(name + "_left_bases"));
    EXPECT_EQ(peaks.right_bases, table.positions(name + "_right_bases"));
    const std::vector<double>& prominences = table[name + "_prominences"];
    ASSERT_EQ(peaks.prominences.size(), prominences.size());
    for (std::size_t i = 0; i < prominences.size(); ++i) EXPECT_DOUBLE_EQ(peaks.prominences[i], prominences[i]);
}

TEST(FindPeaks, MatchesScipyWithPlateausHeightRangeAndProminence) {
    const testing::ReferenceTable table("peaks.txt");
    const std::vector<double>& y = table["input"];
    expect_matches(table, "all", find_peaks(y));
    expect_matches(table, "prominence", find_peaks(y, {.min_prominence = 0.5}));
    expect_matches(table, "height_range", find_peaks(y, {.min_height = 1.0, .max_height = 6.0, .min_prominence = 0.2}));
    expect_matches(table, "min_height", find_peaks(y, {.min_height = 2.0}));
}

TEST(FindPeaks, FlatTopsCountOnceAtTheirMiddle) {
    struct Case {
        std::vector<double> y;
        std::vector<std::size_t> expected;
    };
    const Case cases[] = {
        {{0, 1, 1, 1, 0}, {2}},           // odd flat top
        {{0, 1, 1, 1, 1, 0}, {2}},        // even flat top: left of the two middles
        {{0, 1, 1, 2, 0}, {3}},           // a shelf is not a peak
        {{2, 1, 2}, {}},                  // ends are never peaks
        {{0, 1, 1}, {}},                  // flat top running into the end
        {{1, 1, 1, 1}, {}},               // flat line
        {{0, 3}, {}},
        {{}, {}},
        {{0, 2, std::nan(""), 2, 0}, {}}, // NaN neighbours are not lower
    };
    for (const Case& c : cases) EXPECT_EQ(local_maxima(c.y), c.expected);
}

TEST(FindPeaks, BasesTieToTheSampleNearestThePeak) {
    //                          0  1  2  3  4  5  6  7  8
    const std::vector<double> y{5, 0, 2, 0, 4, 0, 1, 0, 3};
    const Peaks peaks = find_peaks(y);
    ASSERT_EQ(peaks.positions, (std::vector<std::size_t>{2, 4, 6}));
    // The peak at 4 passes zeros at 1 and 3 on the left and at 5 and 7 on the right.
    EXPECT_EQ(peaks.left_bases, (std::vector<std::size_t>{1, 3, 5}));
    EXPECT_EQ(peaks.right_bases, (std::vector<std::size_t>{3, 5, 7}));
    EXPECT_EQ(peaks.prominences, (std::vector<double>{2, 4, 1}));
}

TEST(FindPeaks, SinglePassBasesAgreeWithTheWalkOnRandomSignals) {
    std::mt19937 generator(7);
    std::uniform_int_distribution<int> level(0, 6);  // few levels: many ties and plateaus
    std::uniform_real_distribution<double> noise(0.0, 1.0);  // no equal neighbours: the fast valley path
    for (int round = 0; round < 800; ++round) {
        std::vector<double> y(60);
        for (double& v : y) v = round < 400 ? level(generator) : noise(generator);
        if (round % 2 == 1) {  // NaNs end walks like higher samples
            y[generator() % y.size()] = std::nan("");
            y[generator() % y.size()] = std::nan("");
        }
        const Peaks peaks = find_peaks(y);
        ASSERT_EQ(peaks.positions, local_maxima(y));
        for (std::size_t k = 0; k < peaks.size(); ++k) {
            std::size_t left = 0;
            std::size_t right = 0;
            naive_bases(y, peaks.positions[k], left, right);
            ASSERT_EQ(peaks.left_bases[k], left);
            ASSERT_EQ(peaks.right_bases[k], right);
            ASSERT_EQ(peaks.prominences[k], y[peaks.positions[k]] - std::max(y[left], y[right]));
        }
    }
}

TEST(FindPeaks, ZeroMinimumHeightIsAThresholdNotAbsent) {
    const std::vector<double> y{0, -1, -3, -1, 0, 2, 0};
    EXPECT_EQ(find_peaks(y, {.min_height = 0.0}).positions, (std::vector<std::size_t>{5}));
    EXPECT_EQ(find_peaks(y).positions, (std::vector<std::size_t>{5}));
    EXPECT_TRUE(find_peaks(y, {.min_prominence = 2.5}).empty());
}

}  // namespace
}  // namespace elutra::numeric
