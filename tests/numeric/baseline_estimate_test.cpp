#include "numeric/baseline_estimate.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "io/error.hpp"
#include "numeric/asls_baseline.hpp"
#include "numeric/statistics.hpp"

namespace elutra::numeric {
namespace {

// A level of 10 with noise 0.1 and one peak 2 high at 3 min, sampled every 0.002 min.
struct FlatTrace {
    FlatTrace() {
        std::mt19937 generator(5);
        std::normal_distribution<double> noise(0.0, 0.1);
        for (int i = 0; i < 3000; ++i) {
            const double t = i * 0.002;
            x.push_back(t);
            y.push_back(10.0 + 2.0 * std::exp(-std::pow((t - 3.0) / 0.05, 2) / 2) + noise(generator));
        }
    }
    std::vector<double> x;
    std::vector<double> y;
};

TEST(BaselineMethod, NamesRoundTripAndOthersAreRejected) {
    EXPECT_EQ(parse_baseline_method("asymmetric_least_squares"), BaselineMethod::asymmetric_least_squares);
    EXPECT_EQ(parse_baseline_method("modified_polynomial"), BaselineMethod::modified_polynomial);
    EXPECT_EQ(parse_baseline_method("noise_centred_polynomial"), BaselineMethod::noise_centred_polynomial);
    for (const char* bad : {"", "asls", "Modified_Polynomial"}) {
        EXPECT_THROW((void)parse_baseline_method(bad), ValueError) << bad;
    }
    const FlatTrace trace;
    EXPECT_THROW((void)estimate_baseline(trace.x, trace.y, {.method = static_cast<BaselineMethod>(7)}), ValueError);
}

// The methods differ where the workflows need them to: the plain polynomial runs along the lower
// edge of the noise with a threshold from the clipped signal's small spread; the other two run
// through the middle of the noise with a threshold of five or six noise deviations.
TEST(EstimateBaseline, EachMethodPlacesTheBaselineWhereItPromises) {
    const FlatTrace trace;
    struct Case {
        BaselineMethod method;
        double lowest_level, highest_level;
        double lowest_threshold, highest_threshold;
    };
    const Case cases[] = {
        {BaselineMethod::asymmetric_least_squares, 9.95, 10.05, 0.4, 0.6},  // measured 10.00, 0.50
        {BaselineMethod::noise_centred_polynomial, 9.95, 10.05, 0.5, 0.7},  // measured 10.00, 0.58
        {BaselineMethod::modified_polynomial, 9.6, 9.85, 0.05, 0.2},        // measured 9.73, 0.10
    };
    for (const Case& c : cases) {
        const BaselineEstimate estimate = estimate_baseline(trace.x, trace.y, {.method = c.method});
        ASSERT_EQ(estimate.baseline.size(), trace.y.size());
        const std::vector<double> away_from_peak(estimate.baseline.begin(), estimate.baseline.begin() + 1200);
        const double level = mean(away_from_peak);
        EXPECT_GT(level, c.lowest_level) << static_cast<int>(c.method);
        EXPECT_LT(level, c.highest_level) << static_cast<int>(c.method);
        EXPECT_GT(estimate.threshold, c.lowest_threshold) << static_cast<int>(c.method);
        EXPECT_LT(estimate.threshold, c.highest_threshold) << static_cast<int>(c.method);
    }
}

TEST(AslsBaseline, RejectsWeightsAndThresholdsOutsideTheirRange) {
    const std::vector<double> y(20, 1.0);
    for (const double p : {-0.1, 1.5, std::nan("")}) EXPECT_THROW((void)asls_baseline(y, 1e6, p), ValueError) << p;
    EXPECT_THROW((void)asls_baseline(y, 1e6, 0.01, 50, -1.0), ValueError);
    EXPECT_THROW((void)asls_baseline(y, -1.0), ValueError);
}

TEST(InterpolateGaps, FillsInsideLinearlyAndRepeatsTheEnds) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> filled = interpolate_gaps(std::vector<double>{nan, 1.0, nan, nan, 4.0, inf});
    EXPECT_EQ(filled, (std::vector{1.0, 1.0, 2.0, 3.0, 4.0, 4.0}));
    EXPECT_THROW((void)interpolate_gaps(std::vector<double>{nan, nan}), ValueError);
}

}  // namespace
}  // namespace elutra::numeric
