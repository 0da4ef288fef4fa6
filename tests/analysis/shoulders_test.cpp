#include "analysis/shoulders.hpp"

#include <gtest/gtest.h>
#include <string>
#include <vector>

#include "analysis/conditioning.hpp"
#include "numeric/peaks.hpp"
#include "synthetic.hpp"

namespace elutra::analysis {
namespace {

using testing::PeakShape;

struct ShoulderCase {
    std::string name;
    std::vector<PeakShape> peaks;
    double tau = 0.0;              // > 0: the first peak tails with this time constant, same area
    std::vector<double> expected;  // true apexes of the peaks without a maximum, minutes
};

// Apexes closer than this to the truth count as found, half a width: the host's curvature moves the
// dip off the apex, and the fit takes the centre from there.
constexpr double apex_tolerance = 0.05;

std::vector<std::size_t> shoulders_of(const ShoulderCase& c, double noise) {
    std::vector<PeakShape> gaussians = c.peaks;
    if (c.tau > 0.0) gaussians.erase(gaussians.begin());
    auto trace = testing::make_chromatogram(1201, 0.0, 0.005, gaussians, 0.0, 0.0, noise, 11);
    if (c.tau > 0.0) {
        const PeakShape& first = c.peaks.front();
        testing::add_tailing_peak(trace, first.area(), first.cen, first.wid, c.tau);
    }
    const std::vector<double> smoothed = smooth_trace(trace.y, {});
    const double threshold = 5.0 * noise;
    const auto peaks = numeric::find_peaks(smoothed, {.min_height = threshold, .min_prominence = 3.0 * noise});
    return find_shoulders(trace.y, peaks.positions, threshold, {});
}

TEST(FindShoulders, FindsPeaksWithoutAMaximumAndNothingElse) {
    const std::vector<ShoulderCase> cases = {
        {"5 % shoulder 3.5 widths after its host", {{1000.0, 2.5, 0.1}, {50.0, 2.5 + 3.5 * 0.1, 0.1}}, 0.0, {2.85}},
        {"3 % shoulder before its host", {{1000.0, 3.0, 0.1}, {30.0, 3.0 - 3.5 * 0.1, 0.1}}, 0.0, {2.65}},
        {"half-height partner one width away", {{400.0, 2.5, 0.1}, {200.0, 2.5 + 2.4 * 0.1, 0.1}}, 0.0, {2.74}},
        {"lone peak", {{500.0, 3.0, 0.1}}, 0.0, {}},
        {"two resolved peaks", {{500.0, 2.0, 0.1}, {300.0, 3.0, 0.1}}, 0.0, {}},
        {"small peak of S/N 10", {{10.0, 3.0, 0.1}}, 0.0, {}},
        {"tailing peak", {{300.0, 2.5, 0.1}}, 0.15, {}},
    };
    for (const ShoulderCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::vector<std::size_t> found = shoulders_of(c, 1.0);
        ASSERT_EQ(found.size(), c.expected.size());
        for (std::size_t k = 0; k < found.size(); ++k) {
            EXPECT_NEAR(0.005 * static_cast<double>(found[k]), c.expected[k], apex_tolerance);
        }
    }
}

// Noise alone, across seeds, never reads as a shoulder.
TEST(FindShoulders, NoiseOnAPeakMakesNoShoulder) {
    for (unsigned seed = 1; seed <= 20; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        const auto trace = testing::make_chromatogram(1201, 0.0, 0.005, {{200.0, 3.0, 0.1}}, 0.0, 0.0, 1.0, seed);
        const std::vector<double> smoothed = smooth_trace(trace.y, {});
        const auto peaks = numeric::find_peaks(smoothed, {.min_height = 5.0, .min_prominence = 3.0});
        EXPECT_TRUE(find_shoulders(trace.y, peaks.positions, 5.0, {}).empty());
    }
}

}  // namespace
}  // namespace elutra::analysis
