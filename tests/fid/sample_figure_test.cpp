/*
 * Checks that run_peak_integrator, which also saves a sample's figure as <sample>.png, leaves the
 * same processed data and console output as integrate_sample alone. It also checks that a sample
 * whose fits all fail still gets its figure. The fixture gives each test a fresh temporary folder
 * and the shared engine settings.
 */
#include "fid/window/sample_figure.hpp"

#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>

#include <filesystem>
#include <sstream>
#include <variant>

#include "alkane_run.hpp"
#include "numeric/random.hpp"
#include "synthetic_chromatogram.hpp"
#include "engine_settings.hpp"

namespace elutra::fid {
namespace {

namespace fs = std::filesystem;

struct SampleFigureFixture : ::testing::Test {
    void SetUp() override {
        ASSERT_TRUE(dir.isValid());
        figures = fs::path(dir.path().toStdString());
    }
    QTemporaryDir dir;
    fs::path figures;
    model::FidParameters settings = testing::engine_settings();
};

// The run that saves the figure stores exactly what the computation alone stores.
TEST_F(SampleFigureFixture, TheRunSavesTheFigureAndStoresWhatTheComputationStores) {
    const testing::Chromatogram c = testing::alkane_series(1);
    RunData computed = alkane_run(c);
    // Reseeding before each run makes both runs draw the same random numbers, so their results can
    // be compared with exact equality.
    numeric::seed_random_generator(42);
    std::ostringstream computed_out;
    const SampleIntegration window = integrate_sample(computed, "S1", settings, computed_out);
    EXPECT_EQ(window.fitted.size(), c.peaks.size());

    RunData saved = alkane_run(c);
    numeric::seed_random_generator(42);
    std::ostringstream saved_out;
    run_peak_integrator(saved, "S1", settings, figures, saved_out);
    // Identical console text shows that saving the figure adds nothing to what is printed.
    EXPECT_EQ(saved_out.str(), computed_out.str());
    const ProcessedData& expected = *computed.samples.at("S1").processed_data;
    const ProcessedData& actual = *saved.samples.at("S1").processed_data;
    // The key sets must match first, so every label looked up in actual below exists.
    ASSERT_EQ(actual.keys(), expected.keys());
    for (const auto& [label, entry] : expected) {
        const auto& want = std::get<PeakResult>(entry);
        const auto& got = std::get<PeakResult>(*actual.find(label));
        EXPECT_EQ(got.best_fit_area, want.best_fit_area) << label;
        EXPECT_EQ(got.mean_area, want.mean_area) << label;
        EXPECT_EQ(got.retention_time, want.retention_time) << label;
    }
    const QImage png(QString::fromStdString((figures / "S1.png").string()));
    EXPECT_EQ(png.width(), 1920);  // 6.4 × 4.8 in at 300 dpi
    EXPECT_EQ(png.height(), 1440);
}

TEST_F(SampleFigureFixture, ASampleWithoutFitsStillGetsItsFigure) {
    RunData run = alkane_run(testing::alkane_series(3));
    std::ostringstream out;
    // With failing_settings every fit fails, so every peak must end up as a MissingPeak.
    run_peak_integrator(run, "S1", testing::failing_settings(), figures, out);
    for (const auto& [label, entry] : *run.samples.at("S1").processed_data) {
        EXPECT_TRUE(std::holds_alternative<MissingPeak>(entry)) << label;
    }
    // A null QImage would mean the file is missing or not a readable image.
    EXPECT_FALSE(QImage(QString::fromStdString((figures / "S1.png").string())).isNull());
}

}  // namespace
}  // namespace elutra::fid
