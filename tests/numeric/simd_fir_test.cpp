#include "numeric/simd_fir.hpp"

#include <cmath>
#include <vector>

#include <gtest/gtest.h>

namespace elutra::numeric {
namespace {

struct FilterCase {
    std::size_t span;
    std::size_t samples;
};

// A wavy, rising signal with a spike every 37 samples, so a sample taken from the wrong place or
// the wrong lane shows.
std::vector<double> signal(std::size_t n) {
    std::vector<double> y(n);
    for (std::size_t i = 0; i < n; ++i)
        y[i] = 3.0 * std::sin(0.05 * static_cast<double>(i)) + 1e-3 * static_cast<double>(i) + (i % 37 == 0 ? 5.0 : 0.0);
    return y;
}

std::vector<double> pair_weights(std::size_t span) {
    std::vector<double> weights;
    for (std::size_t t = 0; t < (span + 1) / 2; ++t) weights.push_back(0.1 + 0.013 * static_cast<double>(t * t));
    return weights;
}

class SymmetricFilter : public ::testing::TestWithParam<FilterCase> {};

// Every instruction set this processor runs gives the same bits, and those are the window sums
// taken one by one (to 1e-12: the test itself may be compiled with fused multiply-adds).
TEST_P(SymmetricFilter, EveryLevelGivesTheWindowSums) {
    const auto [span, n] = GetParam();
    const std::vector<double> y = signal(n);
    const std::vector<double> weights = pair_weights(span);
    const std::size_t before = (span - 1) / 2;
    const std::size_t end = n - (span - 1 - before);
    const std::vector<double> head(before, -1.0);

    std::vector<double> expected = head;
    for (std::size_t i = before; i < end; ++i) {
        double sum = 0.0;
        for (std::size_t t = 0; t < weights.size(); ++t) sum += weights[t] * (y[i - before + t] + y[i - before + span - 1 - t]);
        expected.push_back(sum);
    }
    std::vector<double> first_level;
    for (const SimdLevel level : supported_simd_levels()) {
        std::vector<double> out = head;
        append_symmetric_filter(y, {weights, span}, before, end, out, level);
        ASSERT_EQ(out.size(), end) << "level " << static_cast<int>(level);
        for (std::size_t i = 0; i < end; ++i)
            ASSERT_NEAR(out[i], expected[i], 1e-12 * std::abs(expected[i])) << "sample " << i << ", level " << static_cast<int>(level);
        if (first_level.empty()) first_level = out;
        EXPECT_EQ(out, first_level) << "level " << static_cast<int>(level) << " differs from the portable build";
    }
}

// Odd and even windows, one- and two-sample windows; lengths with no whole chunk, one short
// chunk plus single outputs, and several full chunks plus a partial one.
INSTANTIATE_TEST_SUITE_P(Windows, SymmetricFilter,
                         ::testing::Values(FilterCase{35, 40}, FilterCase{35, 100}, FilterCase{35, 3000},
                                           FilterCase{9, 2100}, FilterCase{8, 1111}, FilterCase{1, 700},
                                           FilterCase{2, 200}, FilterCase{99, 5000}));

TEST(SymmetricFilterLevels, PortableIsAlwaysThereAndTheWidestIsLast) {
    const std::vector<SimdLevel> levels = supported_simd_levels();
    ASSERT_FALSE(levels.empty());
    EXPECT_EQ(levels.front(), SimdLevel::portable);
    EXPECT_EQ(levels.back(), widest_simd_level());
}

}  // namespace
}  // namespace elutra::numeric
