#include "fid/auto_run.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <sstream>

#include "alkane_run.hpp"
#include "io/error.hpp"
#include "numeric/baseline_estimate.hpp"
#include "numeric/random.hpp"
#include "synthetic_chromatogram.hpp"
#include "engine_settings.hpp"

namespace elutra::fid {
namespace {

using ::testing::HasSubstr;

TEST(FidLabelMatching, NearestFreePeakWithinFiveSeconds) {
    // Peaks at 1.0, 1.03125, 1.0625 and 2.0 min on an exactly representable 1/64 min axis.
    std::vector<double> x(200);
    for (std::size_t i = 0; i < x.size(); ++i) x[i] = static_cast<double>(i) / 64.0;
    const std::vector<std::size_t> peaks{64, 66, 68, 128};
    struct Case {
        std::vector<double> labels;
        std::vector<std::optional<std::size_t>> expected;
    };
    const Case cases[] = {
        {{1.04, 1.01}, {1, 0}},            // 3 s apart: the first label takes its nearest first
        {{1.03, 1.03}, {1, 0}},            // the second takes the next nearest
        {{1.50}, {std::nullopt}},          // nothing within 5 s
        {{2.0, 2.01}, {3, std::nullopt}},  // the only candidate was taken
        {{0.92}, {0}},                     // 4.8 s away: inside
        {{1.9166}, {std::nullopt}},        // 5.004 s away: outside
        {{1.015625}, {0}},                 // equal distances keep ascending order
    };
    for (const auto& c : cases) {
        EXPECT_EQ(match_labels(x, peaks, c.labels), c.expected) << c.labels.front();
    }
}

numeric::BaselineEstimate modified_polynomial(std::span<const double> x, std::span<const double> y) {
    return numeric::estimate_baseline(x, y, {.method = numeric::BaselineMethod::modified_polynomial});
}

numeric::BaselineEstimate noise_centred(std::span<const double> y) {
    return numeric::estimate_baseline({}, y, {.method = numeric::BaselineMethod::noise_centred_polynomial});
}

TEST(FidBaseline, FollowsTheDriftAndSetsSixNoiseDeviations) {
    std::mt19937 generator(5);
    std::normal_distribution<double> noise(0.0, 0.1);
    std::vector<double> x, drifting, flat, drift;
    for (int i = 0; i < 3000; ++i) {
        const double t = i * 0.002;
        const double peak = 20.0 * std::exp(-std::pow((t - 3.0) / 0.05, 2) / 2);
        x.push_back(t);
        drift.push_back(10.0 + 0.5 * t);
        flat.push_back(10.0 + peak + noise(generator));
        drifting.push_back(drift.back() + peak + noise(generator));
    }
    const numeric::BaselineEstimate b = modified_polynomial(x, drifting);
    ASSERT_EQ(b.baseline.size(), x.size());
    for (const std::size_t i : {300u, 1500u, 2700u}) EXPECT_NEAR(b.baseline[i], drift[i], 0.5) << i;  // it hugs the noise from below
    // The threshold is six deviations of the clipped signal's baseline points: on a flat baseline
    // that is six noise deviations, clipping having removed about half of the noise.
    const double threshold = modified_polynomial(x, flat).threshold;
    EXPECT_GT(threshold, 0.2);
    EXPECT_LT(threshold, 0.6);
    EXPECT_GT(b.threshold, 2.0 * threshold);  // the drift's spread, which hid small peaks
}

TEST(FidBaseline, TheNoiseCentredPolynomialRunsThroughTheNoiseAndIgnoresDrift) {
    std::mt19937 generator(5);
    std::normal_distribution<double> noise(0.0, 0.1);
    std::vector<double> drifting, flat;
    for (int i = 0; i < 3000; ++i) {
        const double t = i * 0.002;
        const double peak = 20.0 * std::exp(-std::pow((t - 3.0) / 0.05, 2) / 2);
        flat.push_back(10.0 + peak + noise(generator));
        drifting.push_back(10.0 + 0.5 * t + peak + noise(generator));
    }
    const numeric::BaselineEstimate b = noise_centred(drifting);
    for (const int i : {300, 1500, 2700}) EXPECT_NEAR(b.baseline[i], 10.0 + 0.5 * i * 0.002, 0.2) << i;
    const double threshold = noise_centred(flat).threshold;
    EXPECT_NEAR(threshold, 0.6, 0.2);  // 6 × 0.1, and the polynomial's own ripple
    EXPECT_NEAR(b.threshold, threshold, 0.1 * threshold);
}

class FidAutoRun : public ::testing::Test {
protected:
    void SetUp() override { numeric::seed_random_generator(42); }

    model::FidParameters settings_ = testing::engine_settings();
};

TEST_F(FidAutoRun, AlkaneSeriesAreasAndRetentionTimesMatchTheTruth) {
    const testing::Chromatogram c = testing::alkane_series(1);
    RunData run = alkane_run(c, {"C15", "C33"}, {7.0, 25.0});
    std::ostringstream out;
    integrate_sample(run, "S1", settings_, out);
    EXPECT_EQ(out.str(), "");

    const ProcessedData& processed = *run.samples.at("S1").processed_data;
    EXPECT_EQ(processed.keys(), run.integration_metadata->labels);  // every label, in order
    double worst_area = 0, worst_rt = 0;
    for (const auto& p : c.peaks) {
        const auto* result = std::get_if<PeakResult>(processed.find(p.label));
        ASSERT_NE(result, nullptr) << p.label;
        const double area_error = std::abs(*result->best_fit_area / p.area() - 1.0);
        const double rt_error = std::abs(result->retention_time - p.apex());
        worst_area = std::max(worst_area, area_error);
        worst_rt = std::max(worst_rt, rt_error);
        EXPECT_LT(area_error, 0.02) << p.label << " " << *result->best_fit_area << " vs " << p.area();
        EXPECT_LT(rt_error, 0.01) << p.label;
        EXPECT_TRUE(std::isfinite(result->standard_deviation)) << p.label;
        EXPECT_GT(result->standard_deviation, 0.0) << p.label;
        EXPECT_EQ(result->ensemble_members, 100);
        EXPECT_NEAR(result->median_area / p.area(), 1.0, 0.05) << p.label;
    }
    std::cout << "[ measured ] worst relative area error " << worst_area << ", worst retention time error "
              << worst_rt << " min\n";
    for (const char* missing : {"C15", "C33"}) {
        EXPECT_EQ(std::get<MissingPeak>(*processed.find(missing)).style, MissingPeak::Style::automatic);
    }
}

TEST_F(FidAutoRun, SmallPeaksOnAStronglyDriftingBaselineAreFound) {
    // Peaks 60 noise deviations tall on a baseline that climbs 40 pA over the window: the threshold
    // once grew with the drift and all of them were reported missing.
    testing::Chromatogram c;
    testing::Noise noise(4);
    for (int k = 0; k < 5; ++k) c.peaks.push_back({"P" + std::to_string(k), 3.0, 6.0 + 2.0 * k, 0.02, 0.0});
    for (int k = 0; k <= 20000; ++k) {
        const double t = k * 0.001;
        double y = 10.0 + 2.0 * t + 0.05 * t * t + noise.next(0.05);
        for (const auto& p : c.peaks) y += numeric::gaussian(t, p.amp, p.cen, p.sigma);
        c.time.push_back(t);
        c.signal.push_back(y);
    }
    RunData run = alkane_run(c);
    settings_.gaussian_fit_mode = model::FitMode::single;
    std::ostringstream out;
    integrate_sample(run, "S1", settings_, out);
    for (const auto& p : c.peaks) {
        const auto* result = std::get_if<PeakResult>(run.samples.at("S1").processed_data->find(p.label));
        ASSERT_NE(result, nullptr) << p.label << "\n" << out.str();
        EXPECT_NEAR(*result->best_fit_area / p.area(), 1.0, 0.05) << p.label;
    }
}

// A GC trace at the application's default settings: narrow peaks (sigma 0.012 min, 0.002 min steps)
// with noise 0.03 on a drifting baseline with a broad hump, labelled at the true apexes.
struct DefaultSettingsRun : FidAutoRun {
    static constexpr double noise_sd = 0.03;
    static double baseline(double t) { return 5.0 + 0.05 * t + 0.8 * std::exp(-0.5 * std::pow((t - 9.0) / 1.5, 2)); }

    ProcessedData integrate(const testing::Chromatogram& c, std::vector<std::string> extra_labels = {},
                            std::vector<double> extra_times = {}) {
        RunData run = alkane_run(c, std::move(extra_labels), std::move(extra_times));
        for (std::size_t i = 0; i < c.peaks.size(); ++i) run.integration_metadata->retention_times[i] = c.peaks[i].apex();
        model::FidParameters defaults;
        std::ostringstream out;
        integrate_sample(run, "S1", defaults, out);
        return *run.samples.at("S1").processed_data;
    }

    static testing::Chromatogram trace(std::vector<testing::TruePeak> peaks) {
        testing::Chromatogram c;
        c.peaks = std::move(peaks);
        testing::Noise noise(7);
        for (int k = 0; k <= 6000; ++k) {
            const double t = 4.0 + k * 0.002;
            double y = baseline(t) + noise.next(noise_sd);
            for (const auto& p : c.peaks) y += numeric::gaussian(t, p.amp, p.cen, p.sigma);
            c.time.push_back(t);
            c.signal.push_back(y);
        }
        return c;
    }
};

TEST_F(DefaultSettingsRun, SmallPeaksOnAHumpAndAtTheWindowsEdgesKeepTheirAreas) {
    // S/N 20: the polynomial baseline missed the hump and bent at the window's ends (+50 to +230 %
    // on such peaks), and its noise, measured on the smoothed signal, let noise maxima pass as
    // neighbours to be deconvolved.
    const testing::Chromatogram c = trace({{"C15", 0.6, 6.0, 0.012, 0.0},
                                           {"C16", 0.6, 8.0, 0.013, 0.0},
                                           {"C17", 0.6, 9.0, 0.013, 0.0},
                                           {"C18", 0.6, 10.5, 0.014, 0.0},
                                           {"C19", 0.6, 13.0, 0.015, 0.0}});
    const ProcessedData processed = integrate(c);
    for (const auto& p : c.peaks) {
        const auto* result = std::get_if<PeakResult>(processed.find(p.label));
        ASSERT_NE(result, nullptr) << p.label;
        EXPECT_NEAR(*result->best_fit_area / p.area(), 1.0, 0.06) << p.label << " " << result->model.name;
    }
}

TEST_F(DefaultSettingsRun, AShoulderAndAPartnerWithoutMaximaOfTheirOwnAreFittedWithTheirHosts) {
    // A 4 % shoulder 1.75 peak widths after its host, and a pair one peak width apart whose smaller
    // member has no maximum: both were recorded missing, and the host took the whole merged peak.
    const double fwhm = 2.3548 * 0.015;
    const testing::Chromatogram c = trace({{"Host", 10.0, 8.0, 0.015, 0.0},
                                           {"Shoulder", 0.4, 8.0 + 1.75 * fwhm, 0.015, 0.0},
                                           {"A", 4.0, 11.0, 0.015, 0.0},
                                           {"B", 6.0, 11.0 + fwhm, 0.015, 0.0}});
    const ProcessedData processed = integrate(c);
    for (const auto& p : c.peaks) {
        const auto* result = std::get_if<PeakResult>(processed.find(p.label));
        ASSERT_NE(result, nullptr) << p.label;
        EXPECT_EQ(result->model.name, "multi") << p.label;
        EXPECT_NEAR(*result->best_fit_area / p.area(), 1.0, 0.05) << p.label;
        EXPECT_NEAR(result->retention_time, p.cen, 0.005) << p.label;
    }
}

TEST_F(DefaultSettingsRun, AnAbsentCompoundOnALargeNeighboursFlankIsMissing) {
    // Labels of compounds absent from the sample, 3 s before and after large peaks, where their
    // flanks stand above the detection threshold: each got a small component fitted to the flank.
    const testing::Chromatogram c = trace({{"Host", 100.0, 8.0, 0.015, 0.0}, {"Large", 300.0, 11.0, 0.015, 0.0}});
    const ProcessedData processed = integrate(c, {"Before", "After"}, {8.0 - 3.3 * 0.015, 11.0 + 3.5 * 0.015});
    for (const char* absent : {"Before", "After"}) {
        EXPECT_TRUE(std::holds_alternative<MissingPeak>(*processed.find(absent))) << absent;
    }
    for (const auto& p : c.peaks) {
        const auto* result = std::get_if<PeakResult>(processed.find(p.label));
        ASSERT_NE(result, nullptr) << p.label;
        EXPECT_NEAR(*result->best_fit_area / p.area(), 1.0, 0.02) << p.label;
    }
}

TEST_F(FidAutoRun, AShortWindowIsStillIntegrated) {
    // One label: the window 0.5 .. 1.5 min holds 41 samples, fewer than the baseline classification's
    // rolling window; such windows once recorded every label as missing.
    testing::Chromatogram c;
    c.peaks = {{"C16", 50.0, 1.0, 0.05, 0.0}};
    testing::Noise noise(3);
    for (int k = 0; k <= 120; ++k) {
        const double t = k * 0.025;
        c.time.push_back(t);
        c.signal.push_back(1.0 + numeric::gaussian(t, 50.0, 1.0, 0.05) + noise.next(0.02));
    }
    RunData run = alkane_run(c);
    settings_.smoothing_window = 5;
    std::ostringstream out;
    integrate_sample(run, "S1", settings_, out);
    const auto* result = std::get_if<PeakResult>(run.samples.at("S1").processed_data->find("C16"));
    ASSERT_NE(result, nullptr) << out.str();
    // Two samples per peak deviation, smoothed: the area is coarse (measured -12 %), but it is there.
    EXPECT_NEAR(*result->best_fit_area / c.peaks[0].area(), 1.0, 0.15);
}

TEST_F(FidAutoRun, OverlappingPeaksAreDeconvolved) {
    // A tall peak with a smaller one 0.06 min later, on a flat baseline with little noise.
    testing::Chromatogram c;
    c.peaks = {{"A", 100.0, 5.0, 0.02, 0.0}, {"B", 40.0, 5.06, 0.02, 0.0}};
    testing::Noise noise(9);
    for (int k = 0; k <= 10000; ++k) {
        const double t = k * 0.001;
        double y = 2.0 + noise.next(0.05);
        for (const auto& p : c.peaks) y += numeric::gaussian(t, p.amp, p.cen, p.sigma);
        c.time.push_back(t);
        c.signal.push_back(y);
    }
    // Mode single deconvolves them too: a lone Gaussian over both once gave each label the sum.
    for (const model::FitMode mode : {model::FitMode::both, model::FitMode::single}) {
        RunData run = alkane_run(c);
        settings_.gaussian_fit_mode = mode;
        std::ostringstream out;
        integrate_sample(run, "S1", settings_, out);
        const ProcessedData& processed = *run.samples.at("S1").processed_data;
        for (const auto& p : c.peaks) {
            const auto& result = std::get<PeakResult>(*processed.find(p.label));
            EXPECT_EQ(result.model.name, "multi") << p.label << " " << model::to_text(mode);
            EXPECT_NEAR(*result.best_fit_area / p.area(), 1.0, 0.05)
                << p.label << " " << model::to_text(mode);  // measured: A 1.4 %, B 3.6 %
            EXPECT_NEAR(result.retention_time, p.cen, 0.002) << p.label << " " << model::to_text(mode);
        }
    }
}

TEST_F(FidAutoRun, AGivenAmplitudeReplacesTheAutomaticThreshold) {
    const testing::Chromatogram c = testing::alkane_series(2);
    RunData run = alkane_run(c);
    settings_.minimum_peak_amplitude = 100.0;  // only the tallest alkanes remain
    settings_.gaussian_fit_mode = model::FitMode::single;
    std::ostringstream out;
    integrate_sample(run, "S1", settings_, out);
    const ProcessedData& processed = *run.samples.at("S1").processed_data;
    std::size_t found = 0;
    for (const auto& p : c.peaks) {
        const bool has = std::holds_alternative<PeakResult>(*processed.find(p.label));
        EXPECT_EQ(has, p.amp > 105.0) << p.label;  // the baseline is subtracted before the test
        found += has;
    }
    EXPECT_GT(found, 0u);
}

TEST_F(FidAutoRun, FailedLabelsAreReportedAndRecordedAsMissing) {
    const testing::Chromatogram c = testing::alkane_series(3);
    RunData run = alkane_run(c);
    std::ostringstream out;
    integrate_sample(run, "S1", testing::failing_settings(), out);
    EXPECT_THAT(out.str(), HasSubstr("[Warning] Failed to fit C16 in S1: "));
    for (const auto& [label, entry] : *run.samples.at("S1").processed_data) {
        EXPECT_TRUE(std::holds_alternative<MissingPeak>(entry)) << label;
    }
}

// Models are chosen side by side, but the ensembles are drawn in label order: the same seed gives
// the same areas, and the messages keep label order.
TEST_F(FidAutoRun, TheSameSeedGivesTheSameAreasAndMessagesInLabelOrder) {
    const testing::Chromatogram c = testing::alkane_series(2);
    std::vector<ProcessedData> runs;
    for (int repeat = 0; repeat < 2; ++repeat) {
        numeric::seed_random_generator(7);
        RunData run = alkane_run(c);
        std::ostringstream out;
        integrate_sample(run, "S1", settings_, out);
        runs.push_back(*run.samples.at("S1").processed_data);
    }
    for (const auto& [label, entry] : runs[0]) {
        const auto& first = std::get<PeakResult>(entry);
        const auto& second = std::get<PeakResult>(*runs[1].find(label));
        EXPECT_EQ(first.mean_area, second.mean_area) << label;
        EXPECT_EQ(first.standard_deviation, second.standard_deviation) << label;
    }

    RunData failing = alkane_run(c);
    std::ostringstream out;
    integrate_sample(failing, "S1", testing::failing_settings(), out);
    std::istringstream lines(out.str());
    std::string line;
    for (const auto& label : failing.integration_metadata->labels) {
        ASSERT_TRUE(std::getline(lines, line)) << out.str();
        EXPECT_THAT(line, ::testing::StartsWith("[Warning] Failed to fit " + label + " in S1: ")) << out.str();
    }
    EXPECT_FALSE(std::getline(lines, line)) << "more than one line per label:\n" << out.str();
}

TEST_F(FidAutoRun, TheWindowKeepsSamplesOnItsMarginsOnly) {
    // One label at 1.0 min: the window is 0.5 .. 1.5 min, both ends included.
    RunData run;
    SampleRecord record;
    record.raw_data.columns = {{"t", {0.4999, 0.5, 1.0, 1.25, 1.5, 1.5001}}, {"s", {1, 2, NAN, 3, 4, 5}}};
    run.samples.insert_or_assign("S1", record);
    run.integration_metadata = IntegrationMetadata{{"C16"}, {1.0}, std::nullopt, "t", "s"};
    std::ostringstream out;
    integrate_sample(run, "S1", settings_, out);
    // 0.5, 1.25 and 1.5; the sample whose signal is not a number carries nothing.
    EXPECT_THAT(out.str(), HasSubstr("[Warning] Only 3 samples of S1 lie inside the integration window"));
    EXPECT_EQ(std::get<MissingPeak>(*run.samples.at("S1").processed_data->find("C16")).style,
              MissingPeak::Style::automatic);
}

TEST_F(FidAutoRun, AWindowWithoutDataRecordsEveryLabelAsMissing) {
    testing::Chromatogram c = testing::alkane_series(4);
    RunData run = alkane_run(c);
    run.integration_metadata->retention_times.assign(run.integration_metadata->labels.size(), 40.0);
    std::ostringstream out;
    integrate_sample(run, "S1", settings_, out);
    EXPECT_THAT(out.str(), HasSubstr("[Warning] Only 0 samples of S1 lie inside the integration window"));
    EXPECT_EQ(run.samples.at("S1").processed_data->size(), c.peaks.size());
    EXPECT_THROW(integrate_sample(run, "nope", settings_, out), KeyError);
    run.integration_metadata.reset();
    EXPECT_THROW(integrate_sample(run, "S1", settings_, out), ValueError);
}

}  // namespace
}  // namespace elutra::fid
