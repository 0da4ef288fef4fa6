// The known truth itself: the peak shapes integrate to their stated areas, the windows
// hold the peaks, the S/N and kinds come out as designed, and the truth file reads back.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "examples/accuracy_sets.hpp"
#include "examples/accuracy_truth.hpp"
#include "temp_folder.hpp"

namespace elutra::examples {
namespace {

double integral(const AccuracyPeak& peak, double start, double end) {
    constexpr int steps = 200000;
    const double step = (end - start) / steps;
    double sum = 0.5 * (peak.value(start) + peak.value(end));
    for (int k = 1; k < steps; ++k) {
        sum += peak.value(start + k * step);
    }
    return sum * step;
}

TEST(AccuracyPeak, IntegratesToItsAreaWithTheApexWhereTheTailPutsIt) {
    for (const double tau_per_sigma : {0.0, 0.5, 1.0, 1.5}) {
        const AccuracyPeak peak{"x", "t", PeakKind::tailed, 3.7, 10.0, 0.1, tau_per_sigma * 0.1};
        EXPECT_NEAR(integral(peak, 8.0, 14.0), 3.7, 3.7e-6) << "tau/sigma " << tau_per_sigma;
        // The apex is where the slope changes sign, later than the centre when tailing.
        const double apex = peak.apex();
        EXPECT_GT(peak.value(apex), peak.value(apex - 1e-4));
        EXPECT_GT(peak.value(apex), peak.value(apex + 1e-4));
        EXPECT_EQ(apex > 10.0 + 1e-6, tau_per_sigma > 0.0) << "tau/sigma " << tau_per_sigma;
    }
    // Far before the apex of a strongly tailed narrow peak neither factor overflows.
    const AccuracyPeak narrow{"x", "t", PeakKind::tailed, 1.0, 5.0, 0.01, 0.0005};
    EXPECT_TRUE(std::isfinite(narrow.value(4.0)));
    EXPECT_NEAR(integral(narrow, 4.9, 5.1), 1.0, 1e-6);
}

// Close neighbours: pairs 1 to 2 FWHM apart, shoulders 1.5 to 2 FWHM after a host 20 to 50 times taller,
// their windows meeting where the two peaks cross.
void expect_close_neighbours(const AccuracySample& sample) {
    for (std::size_t k = 1; k < sample.peaks.size(); ++k) {
        const PeakTruth& host = sample.peaks[k - 1];
        const PeakTruth& neighbour = sample.peaks[k];
        const double widths = (neighbour.peak.center - host.peak.center) / (2.35482 * host.peak.sigma);
        if (host.peak.kind != PeakKind::pair || host.peak.trace != neighbour.peak.trace || widths > 3.0) {
            continue;
        }
        const bool shoulder = neighbour.peak.kind == PeakKind::shoulder;
        EXPECT_GE(widths, shoulder ? 1.5 : 1.0) << sample.name << " " << neighbour.peak.compound;
        EXPECT_LE(widths, 2.0) << sample.name << " " << neighbour.peak.compound;
        if (shoulder) {
            EXPECT_GE(neighbour.peak.height() / host.peak.height(), 0.02) << sample.name;
            EXPECT_LE(neighbour.peak.height() / host.peak.height(), 0.10) << sample.name;
        }
        EXPECT_EQ(host.window_end, neighbour.window_start) << sample.name << " " << neighbour.peak.compound;
        EXPECT_NEAR(host.peak.value(host.window_end), neighbour.peak.value(host.window_end),
                    1e-9 * host.peak.height());
    }
}

TEST(AccuracySets, HoldTheDesignedPeaksWithWindowsAroundThemAndReadBack) {
    const testing::TempFolder folder;
    const auto written = make_accuracy_sets(folder.path(), 7, SetSize::small);
    ASSERT_EQ(written.size(), 3U);
    std::map<PeakKind, int> kinds;
    for (const auto& path : written) {
        const AccuracySet set = read_accuracy_truth(path);
        EXPECT_EQ(set.samples.size(), 3U) << path;
        EXPECT_EQ(set.samples.front().retention_shift, 0.0);
        for (const auto& sample : set.samples) {
            for (const PeakTruth& truth : sample.peaks) {
                ++kinds[truth.peak.kind];
                EXPECT_GE(truth.snr, 10.0 * 0.999) << sample.name << " " << truth.peak.compound;
                EXPECT_LE(truth.snr, 1000.0 * 1.001) << sample.name << " " << truth.peak.compound;
                EXPECT_LT(truth.window_start, truth.retention_time);
                EXPECT_GT(truth.window_end, truth.retention_time);
                // A window not cut where a neighbour crosses holds 99.99 % of the peak.
                const bool cut = std::any_of(sample.peaks.begin(), sample.peaks.end(), [&](const PeakTruth& other) {
                    return other.window_end == truth.window_start || other.window_start == truth.window_end;
                });
                if (!cut) {
                    EXPECT_NEAR(integral(truth.peak, truth.window_start, truth.window_end) / truth.peak.area, 0.9999,
                                2e-5)
                        << sample.name << " " << truth.peak.compound;
                }
            }
            expect_close_neighbours(sample);
        }
    }
    for (PeakKind kind : {PeakKind::isolated, PeakKind::pair, PeakKind::shoulder, PeakKind::tailed}) {
        EXPECT_GT(kinds[kind], 0) << kind_name(kind);
    }
    // The same seed writes the same bytes.
    const testing::TempFolder again;
    make_accuracy_sets(again.path(), 7, SetSize::small);
    EXPECT_EQ(read_accuracy_truth(again.path() / "fid").samples.back().peaks.back().peak.area,
              read_accuracy_truth(folder.path() / "fid").samples.back().peaks.back().peak.area);
}

}  // namespace
}  // namespace elutra::examples
