// Methods made from the outputs of a finished FID run: the labels with their times, from the peak
// dictionary or, for a stored label list, from the samples that found them; through the CLI too.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <CLI/CLI.hpp>

#include <QTemporaryDir>

#include <sstream>

#include "../fid/workflow_support.hpp"
#include "fid/method_from_results.hpp"
#include "fid/result_files.hpp"
#include "fid/window/fid_method_run.hpp"
#include "integration/method_commands.hpp"
#include "io/error.hpp"
#include "numeric/random.hpp"

namespace elutra::fid {
namespace {
namespace fs = std::filesystem;
using ::testing::HasSubstr;

class FidMethodFromResults : public ::testing::Test {
protected:
    // A finished FID run of two exports with the three labelled peaks near 2, 3 and 4 min.
    void run_folder() {
        numeric::seed_random_generator(5);
        for (int i = 1; i <= 2; ++i) {
            testing::write_export(folder / ("run" + std::to_string(i) + ".txt"), testing::three_peak_trace(7 + i, i));
        }
        model::Method method;
        method.mode = model::Mode::fid;
        method.labels = {{"C20", 2.0}, {"C22", 3.0}, {"C24", 4.0}};
        method.fid_parameters.peak_prominence = 1.0;
        std::ostringstream out;
        testing::WindowWatchdog watchdog;
        ASSERT_TRUE(run_fid_method(method, {}, folder, out)) << out.str();
    }

    const QTemporaryDir dir;
    const fs::path folder = dir.path().toStdString();
    std::ostringstream notes;
};

TEST_F(FidMethodFromResults, TheLabelsAndTimesOfTheRunMakeAnFidMethodThatReadsBack) {
    run_folder();
    model::FidParameters settings;
    settings.peak_prominence = 1.0;
    for (const fs::path& given : {folder, folder / "Elutra output"}) {
        const model::Method method = fid_method_from_results(given, settings, notes);
        EXPECT_EQ(method.mode, model::Mode::fid);
        EXPECT_EQ(method.labels, (std::vector<model::MethodLabel>{{"C20", 2.0}, {"C22", 3.0}, {"C24", 4.0}}));
        EXPECT_EQ(method.fid_parameters.peak_prominence, 1.0);
        const fs::path saved = folder / "method.json";
        model::save_method(method, saved);
        EXPECT_EQ(model::load_method(saved).labels, method.labels);
    }
    EXPECT_THAT(notes.str(), HasSubstr("Labels: the peak dictionary of "));
    EXPECT_THAT(notes.str(), HasSubstr("Settings: the outputs do not record them"));
}

// A run with the stored label list keeps no times beside the labels: each comes from the first
// sample that found the label, and a label found nowhere is left out and named.
TEST_F(FidMethodFromResults, AStoredLabelListTakesEachTimeFromTheFirstSampleThatFoundTheLabel) {
    RunData data;
    data.integration_metadata = IntegrationMetadata{.labels = {"C20", "C22", "C30"}};
    SampleRecord first;
    first.processed_data = ProcessedData{};
    first.processed_data->insert_or_assign("C20", MissingPeak{});
    first.processed_data->insert_or_assign("C22", PeakResult{.retention_time = 3.01});
    SampleRecord second = first;
    second.processed_data->insert_or_assign("C20", PeakResult{.retention_time = 2.02});
    second.processed_data->insert_or_assign("C22", PeakResult{.retention_time = 3.05});
    data.samples.insert_or_assign("run1", first);
    data.samples.insert_or_assign("run2", second);
    save_json(data, folder / "Elutra output");

    const model::Method method = fid_method_from_results(folder, {}, notes);
    EXPECT_EQ(method.labels, (std::vector<model::MethodLabel>{{"C20", 2.02}, {"C22", 3.01}}));
    EXPECT_THAT(notes.str(), HasSubstr("Left out: C30 was found in no sample"));
}

TEST_F(FidMethodFromResults, FoldersWithoutFidOutputsOrLabelsAreRefusedWithTheReason) {
    EXPECT_THROW(fid_method_from_results(folder, {}, notes), FileNotFound);
    save_json(RunData{}, folder / "Elutra output");
    try {
        fid_method_from_results(folder, {}, notes);
        ADD_FAILURE() << "a run with no labels made a method";
    } catch (const ValueError& error) {
        EXPECT_THAT(error.what(), HasSubstr("holds no peak labels yet"));
    }
}

TEST_F(FidMethodFromResults, TheCommandWritesAnFidMethodWhenTheFolderHoldsFidOutputs) {
    run_folder();
    CLI::App app;
    integration::add_method_commands(
        app, "9.8.7",
        {.run = {}, .from_results = [](const fs::path& given, std::ostream& out) -> std::optional<model::Method> {
             if (!fid_result_file(given)) return std::nullopt;
             return fid_method_from_results(given, {}, out);
         }});
    const fs::path method_path = folder / "from_cli.json";
    app.parse(std::vector<std::string>{method_path.string(), "-o", folder.string(), "from-results", "method"});
    const model::Method method = model::load_method(method_path);
    EXPECT_EQ(method.mode, model::Mode::fid);
    EXPECT_EQ(method.labels.size(), 3U);
}

}  // namespace
}  // namespace elutra::fid
