// Re-integration of one sample of a finished folder: its windows open with its stored picks, one
// corrected pick changes that sample's row, record, figure and audit, and nothing else.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>

#include "analysis_window_user.hpp"
#include "driver_fixture.hpp"
#include "integration/batch_run.hpp"
#include "integration/reintegration.hpp"
#include "io/csv_reader.hpp"
#include "io/error.hpp"
#include "io/json.hpp"

namespace elutra::integration {
namespace {
namespace fs = std::filesystem;
using ::testing::Contains;
using ::testing::ElementsAre;
using Window = elutra::testing::AnalysisWindow;

// Trace 1300 carries a third peak at 28.6 min that the method's picks (27 and 28 min) leave out.
std::string sample_csv(double shift) {
    // The shift moves every peak of a sample by the same amount, so the samples written in SetUp
    // differ only by offsets of 0, +0.05 and -0.04 min.
    return testing::sample_csv({{"744.0", {{15.0 + shift, 1000.0}}},
                                {"1302.0", {{25.0 + shift, 800.0}}},
                                {"1300.0", {{27.0 + shift, 600.0}, {28.0 + shift, 400.0}, {28.6 + shift, 250.0}}}});
}

model::Method three_peak_method() {
    model::Method method;
    method.normalization = model::MethodNormalization{"744", model::TimeWindow{io::Number(10.0), io::Number(20.0)}};
    method.groups = {{"Reference", {io::Number::integral(10), io::Number::integral(20)}},
                     {"isoGDGTs", {io::Number::integral(20), io::Number::integral(35)}}};
    // Both GDGT-1 and GDGT-1b read trace 1300, at 27 and 28 min, so the third 1300 peak at 28.6
    // min is matched by no compound until a user picks it.
    method.compounds = {{"Standard", "Reference", "744", 15.0, 0.25},
                        {"GDGT-0", "isoGDGTs", "1302", 25.0, 0.25},
                        {"GDGT-1", "isoGDGTs", "1300", 27.0, 0.25},
                        {"GDGT-1b", "isoGDGTs", "1300", 28.0, 0.25}};
    return method;
}

// Every file of the outputs with its bytes.
std::map<fs::path, std::string> output_files(const fs::path& output) {
    std::map<fs::path, std::string> files;
    for (const auto& entry : fs::recursive_directory_iterator(output)) {
        if (!entry.is_regular_file()) continue;
        // Bytes are read in binary mode so that before and after snapshots compare exactly, line
        // ends included.
        std::ifstream file(entry.path(), std::ios::binary);
        // Keys are paths relative to the output folder, so a file that moves to another subfolder
        // counts as one lost and one added.
        files[fs::relative(entry.path(), output)] = std::string(std::istreambuf_iterator<char>(file), {});
    }
    return files;
}

// The results table's lines by sample name.
std::map<std::string, std::string> result_lines(const std::string& csv) {
    std::map<std::string, std::string> lines;
    std::istringstream text(csv);
    // The key is the text before the first comma, so the header line is keyed "Sample Name"; a
    // line with no comma is keyed by its whole text, and a later line with the same first cell
    // replaces an earlier one.
    for (std::string line; std::getline(text, line);) lines[line.substr(0, line.find(','))] = line;
    return lines;
}

class Reintegration : public ::testing::Test {
protected:
    // SetUp runs a full integration of S1 to S3, stops the test with the captured output if it did
    // not complete, opens the finished folder and snapshots every output file as before, which
    // each test compares with.
    void SetUp() override {
        folder.write("S1.csv", sample_csv(0.0));
        folder.write("S2.csv", sample_csv(0.05));
        folder.write("S3.csv", sample_csv(-0.04));
        std::ostringstream out;
        // The designated initializer sets only out, leaving the other options at their defaults.
        ASSERT_TRUE(integrate_with_method(method, folder.path().string(), {.out = &out}).complete()) << out.str();
        finished = open_finished_folder(folder.path());
        before = output_files(finished.output_folder);
    }

    // S2's windows: its Reference group accepted as stored, its isoGDGTs group worked by `isomers`.
    ReintegrationResult reintegrate_s2(const elutra::testing::ScriptedUser::Script& isomers) {
        elutra::testing::ScriptedUser user;
        user.on("S2", "744", [](const Window& w) { w.finish(); });
        user.on("S2", "1302", isomers);
        ReintegrationResult result;
        std::ostringstream out;
        user.serve_during([&] { result = reintegrate_sample(method, finished, "S2", {.stamp = stamp, .out = &out}); },
                          60000);
        // Exactly two windows may open, S2's 744 then S2's 1302; any window for another sample or
        // trace fails here.
        EXPECT_THAT(user.opened(), ElementsAre("S2|744", "S2|1302"));
        return result;
    }

    testing::TempFolder folder;
    const model::Method method = three_peak_method();
    // A fixed stamp makes the audit's Date predictable; the first test checks it.
    const model::MethodStamp stamp{"fixed.json", "sha256:00", "9.8.7", "2026-02-03T04:05:06Z"};
    FinishedFolder finished;
    std::map<fs::path, std::string> before;
};

TEST_F(Reintegration, OneCorrectedPickRewritesOnlyThatSamplesRowRecordFigureAndAudit) {
    EXPECT_THAT(finished.samples, ElementsAre("S1", "S2", "S3"));
    const ReintegrationResult result = reintegrate_s2([](const Window& w) {
        // The stored picks are shown; the isomer is moved from the 28 min peak to the one at 28.6 min.
        w.press(Qt::Key_Down);
        w.press(Qt::Key_R);
        // S2 is shifted by +0.05, so a click at 27.05 lands on its 27 min peak and one at 28.65 on
        // its third peak (28.6 + 0.05).
        w.click("1300", 27.05);
        w.click("1300", 28.65);
        w.finish();
    });
    EXPECT_TRUE(result.not_integrated.empty());

    const std::map<fs::path, std::string> after = output_files(finished.output_folder);
    std::vector<fs::path> changed;
    for (const auto& [file, bytes] : after) {
        // A file counts as changed if it is new or its bytes differ from the snapshot taken in
        // SetUp.
        if (before.count(file) == 0 || before.at(file) != bytes) changed.push_back(file);
    }
    // The Reference group was accepted as stored: its figure may come out the same.
    const fs::path results = "results_peak_area.csv";
    const std::vector<fs::path> s2_files{results, "Audit/S2.json", "Figures_Elutra/S2_isoGDGTs.png",
                                         "Figures_Elutra/S2_Reference.png", "Individual Samples/S2.json"};
    // Every changed file must be one of S2's; of these, all but the Reference figure must have
    // changed.
    for (const auto& file : changed) {
        EXPECT_THAT(s2_files, Contains(file)) << "changed: " << file;
    }
    for (const fs::path& file : {results, fs::path("Audit/S2.json"), fs::path("Figures_Elutra/S2_isoGDGTs.png"),
                                fs::path("Individual Samples/S2.json")}) {
        EXPECT_THAT(changed, Contains(file)) << "unchanged: " << file;
    }
    EXPECT_EQ(after.size(), before.size());  // no file added or lost

    // In the table only S2's line changed.
    const auto lines_before = result_lines(before.at(results));
    const auto lines_after = result_lines(after.at(results));
    EXPECT_EQ(lines_after.at("Sample Name"), lines_before.at("Sample Name"));
    EXPECT_EQ(lines_after.at("S1"), lines_before.at("S1"));
    EXPECT_EQ(lines_after.at("S3"), lines_before.at("S3"));
    EXPECT_NE(lines_after.at("S2"), lines_before.at("S2"));
    // Comparing where S1, S2 and S3 first appear in the rewritten table shows that the rows kept
    // their order.
    EXPECT_LT(after.at(results).find("S1"), after.at(results).find("S2"));  // S2 kept its place
    EXPECT_LT(after.at(results).find("S2"), after.at(results).find("S3"));

    const io::JsonDocument record = io::read_json_file(finished.records_folder / "S2.json");
    const io::JsonValue& isomers = record["isoGDGTs"];
    EXPECT_NEAR(isomers["GDGT-1"]["Retention Time"][0].GetDouble(), 27.0, 0.03);
    EXPECT_NEAR(isomers["GDGT-1b"]["Retention Time"][0].GetDouble(), 28.6, 0.03);
    // For a Gaussian of height 250 and width 0.1 this is about 62.7; the 400 peak would give about
    // 100.3, far outside the 5% band of about 3.1.
    const double area_at_28_6 = 250.0 * 0.1 * std::sqrt(2.0 * M_PI);  // not 400's
    EXPECT_NEAR(isomers["GDGT-1b"]["Area"][0].GetDouble(), area_at_28_6, 0.05 * area_at_28_6);
    const io::JsonDocument audit = io::read_json_file(finished.output_folder / "Audit" / "S2.json");
    EXPECT_EQ(std::string(audit["Date"].GetString()), "2026-02-03T04:05:06Z");
    EXPECT_NEAR(audit["Groups"]["isoGDGTs"]["GDGT-1b"]["Peaks"][0]["Retention Time"].GetDouble(), 28.6, 0.03);
}

TEST_F(Reintegration, AWindowClosedBeforeEnterLeavesEveryFileAsItWas) {
    ReintegrationResult result;
    EXPECT_THROW(result = reintegrate_s2([](const Window& w) {
                     w.press(Qt::Key_R);
                     w.close();
                 }),
                 Cancelled);
    // Cancelling must leave every output byte as it was in SetUp, with no partial rewrite.
    EXPECT_EQ(output_files(finished.output_folder), before);
}

TEST_F(Reintegration, ASampleTheTableDoesNotHoldIsRefused) {
    // S9 is not among the table's samples, so the call is refused before any window opens.
    EXPECT_THROW(reintegrate_sample(method, finished, "S9", {}), ValueError);
    model::Method fid;
    fid.mode = model::Mode::fid;
    // A default method with only its mode set to fid is refused even for a sample the table holds.
    EXPECT_THROW(reintegrate_sample(fid, finished, "S2", {}), ValueError);
    // A CSV file's path is not a finished folder.
    EXPECT_THROW(open_finished_folder(folder / "S1.csv"), FileNotFound);
    EXPECT_EQ(output_files(finished.output_folder), before);
}

}  // namespace
}  // namespace elutra::integration
