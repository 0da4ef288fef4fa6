// FID methods: every export integrated against the method's labels with no window, a label not found
// recorded as missing, and the method's stamp and per-label audit beside FID_output.json.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTemporaryDir>

#include <cmath>
#include <sstream>
#include <variant>

#include "../fid/workflow_support.hpp"
#include "fid/import_data.hpp"
#include "fid/window/fid_method_run.hpp"
#include "io/json.hpp"
#include "numeric/random.hpp"

namespace elutra::fid {
namespace {
namespace fs = std::filesystem;

TEST(FidMethodRun, IntegratesEveryExportAtTheMethodsTimesAndRecordsHowWithoutAWindow) {
    numeric::seed_random_generator(5);  // area ensembles are drawn at random
    const QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    for (int i = 1; i <= 2; ++i) {
        testing::write_export(folder / ("run" + std::to_string(i) + ".txt"), testing::three_peak_trace(7 + i, i));
    }
    model::Method method;
    method.mode = model::Mode::fid;
    method.labels = {{"C20", 2.0}, {"C22", 3.0}, {"C24", 4.0}, {"C26", 5.0}};  // nothing elutes at 5 min
    method.fid_parameters.peak_prominence = 1.0;                               // above the noise, so C26 finds no peak
    const model::MethodStamp stamp{"m.json", "sha256:00", "9.8.7", "2026-01-02T03:04:05Z"};
    std::ostringstream out;
    testing::WindowWatchdog watchdog;  // a window opened by mistake would be closed and fail the run

    EXPECT_TRUE(run_fid_method(method, stamp, folder, out));
    EXPECT_FALSE(watchdog.fired);
    EXPECT_THAT(out.str(), ::testing::HasSubstr("Using the method's labels."));

    const fs::path output = folder / "Elutra output";
    const RunData stored = *load_json(output);
    ASSERT_EQ(stored.samples.size(), 2U);
    const double scales[] = {1.0, 2.0};
    std::size_t i = 0;
    for (const auto& [name, record] : stored.samples) {
        ASSERT_TRUE(record.processed_data) << name;
        const auto& c22 = std::get<PeakResult>(record.processed_data->at("C22"));
        const double true_area = scales[i++] * 60.0 * 0.02 * std::sqrt(2 * M_PI);
        EXPECT_NEAR(c22.median_area, true_area, 0.03 * true_area) << name;
        EXPECT_TRUE(std::holds_alternative<MissingPeak>(record.processed_data->at("C26"))) << name;
    }

    const io::JsonDocument runs = io::read_json_file(output / "method_runs.json");
    ASSERT_EQ(runs["Runs"].Size(), 1U);
    const io::JsonValue& run = runs["Runs"][0];
    EXPECT_EQ(std::string(run["Method"]["Hash"].GetString()), "sha256:00");
    EXPECT_EQ(std::string(run["Elutra Version"].GetString()), "9.8.7");
    EXPECT_EQ(std::string(run["Date"].GetString()), "2026-01-02T03:04:05Z");
    EXPECT_FALSE(run["Stopped"].GetBool());
    ASSERT_EQ(run["Samples"].Size(), 2U);
    const io::JsonValue& labels = run["Samples"][0]["Labels"];
    EXPECT_EQ(std::string(labels["C26"]["Status"].GetString()), "not found");
    EXPECT_EQ(std::string(labels["C22"]["Status"].GetString()), "integrated");
    EXPECT_GE(labels["C22"]["Fit Residual (RMS)"].GetDouble(), 0.0);
    EXPECT_NEAR(labels["C22"]["Retention Time"].GetDouble(), 3.0, 0.01);

    // A second run finds nothing left to do and says so in its own entry.
    EXPECT_TRUE(run_fid_method(method, stamp, folder, out));
    const io::JsonDocument again = io::read_json_file(output / "method_runs.json");
    ASSERT_EQ(again["Runs"].Size(), 2U);
    EXPECT_EQ(again["Runs"][1]["Samples"].Size(), 0U);
}

}  // namespace
}  // namespace elutra::fid
