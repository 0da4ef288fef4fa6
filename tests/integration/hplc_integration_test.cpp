// The driver's bookkeeping with the analysis replaced by a script: results table,
// per-sample records, figures, moved windows, reference peaks, resume, progress and
// the closing summary.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

#include "driver_fixture.hpp"
#include "integration/hplc_integration.hpp"
#include "io/error.hpp"
#include "io/json.hpp"
#include "io/text_file.hpp"

namespace elutra::integration {
namespace {
namespace fs = std::filesystem;
using analysis::PeakRecord;
using analysis::PeakResults;
using ::testing::ElementsAre;
using ::testing::HasSubstr;
using ::testing::Not;
using testing::TempFolder;

constexpr double nan = std::numeric_limits<double>::quiet_NaN();

// Builds a one-peak record with every field a one-element list. The NaN amplitude uncertainty and
// the infinite width uncertainty check that values that are not finite reach the sample JSON as
// NaN and Infinity.
PeakRecord record(double area, double rt) {
    PeakRecord r;
    r.area = {area};
    r.retention_time = {rt};
    r.model_type = {"Single-Gaussian"};
    r.amplitude = {area / 2};
    r.center = {rt};
    r.width = {0.1};
    r.amplitude_unc = {nan};
    r.center_unc = {0.01};
    r.width_unc = {std::numeric_limits<double>::infinity()};
    r.fit_x = {{rt - 0.1, rt, rt + 0.1}};
    r.fit_y = {{1.0, 2.0, 1.0}};
    return r;
}

// What the driver handed to one analysis.
struct Call {
    std::string sample;
    // Identifies the group analysed: "744" for the standard group and "1302" for isoGDGTs in
    // two_group_set, as the tests below rely on.
    std::string first_trace;
    bool is_reference = false;
    model::TimeWindow window;
    std::map<std::string, double> reference_rt;  // compound to first reference retention time
    // True when the table handed over carries an rt_corr column.
    bool has_rt_corr = false;
};

// Stands in for the analysis window: records each request and answers from a script.
class ScriptedAnalysis {
public:
    // Answers one request; the default gives each compound of the group a peak.
    std::function<GroupAnalysisOutcome(const GroupAnalysisRequest&)> respond = default_outcome;
    // Requests in the order the driver made them: for each sample, one per group.
    std::vector<Call> calls;

    // The lambda captures this, so the ScriptedAnalysis must outlive every run that uses the hook.
    GroupAnalysis hook() {
        return [this](const GroupAnalysisRequest& request) {
            Call call{request.sample_name, request.traces.at(0), request.is_reference, request.window_bounds, {},
                      request.table.has_column("rt_corr")};
            for (const auto& [compound, rec] : request.reference_peaks) {
                call.reference_rt[compound] = rec.retention_time.at(0);
            }
            calls.push_back(call);
            GroupAnalysisOutcome outcome = respond(request);
            // If the script gives no save_figure, one that writes the text "png" to the path is
            // supplied, so the figure checks have a file to find.
            if (!outcome.save_figure) {
                outcome.save_figure = [](const fs::path& path) { io::write_file_atomically(path, "png"); };
            }
            return outcome;
        };
    }

    // Area 100 + 10 * (position of the compound in the group), retention time 20 + position.
    static GroupAnalysisOutcome default_outcome(const GroupAnalysisRequest& request) {
        GroupAnalysisOutcome outcome;
        double position = 0;
        // The position counts across every trace of the group. In isoGDGTs, GDGT-0 gets 100 and
        // 20, GDGT-1 gets 110 and 21, and GDGT-1b gets 120 and 22, which are the numbers in the
        // results rows.
        for (const auto& [trace, carried] : request.gdgt_dict) {
            for (const auto& compound : model::compound_names(carried)) {
                outcome.peak_results.record(compound) = record(100 + 10 * position, 20 + position);
                ++position;
            }
        }
        // The picked peaks become the reference peaks, so later samples are pre-picked from them.
        outcome.reference_peaks = outcome.peak_results;
        // The window is echoed unchanged, so no moved window is reported unless a script changes
        // it.
        outcome.window_bounds = request.window_bounds;
        return outcome;
    }
};

// Runs the driver on a temporary folder with two_group_set, the scripted analysis, and string
// streams standing for the console.
class DriverTest : public ::testing::Test {
protected:
    void write_samples(const std::vector<std::string>& names) {
        for (const auto& name : names) {
            folder.write(name + ".csv", testing::default_sample_csv());
        }
    }

    HplcIntegrationResult run(HplcIntegrationOptions options = {}) {
        // The fixture set is filled in only when neither a set nor a schema type was given, so
        // single-channel tests keep their own options.
        if (options.gdgt_meta_set == nullptr && !options.schema_type) {
            options.gdgt_meta_set = &set;
        }
        // Metadata editing is turned off and its hook left empty, so no editor step is requested
        // during a test.
        options.edit_metadata = false;
        IntegrationHooks hooks{.analyze_group = analysis.hook(), .edit_metadata = {}, .in = &in, .out = &out};
        return hplc_integration(folder.path().string(), std::move(options), hooks);
    }

    [[nodiscard]] fs::path output() const { return folder.path() / "Output_Elutra"; }
    [[nodiscard]] std::string results_text() const { return io::read_text_file(output() / "results_peak_area.csv"); }
    [[nodiscard]] io::JsonDocument sample_record(const std::string& name) const {
        return io::read_json_file(output() / "Individual Samples" / (name + ".json"));
    }

    TempFolder folder;
    model::GdgtMetaSet set = testing::two_group_set();
    ScriptedAnalysis analysis;
    std::istringstream in;
    std::ostringstream out;
};

std::vector<std::string> member_names(const io::JsonValue& object) {
    std::vector<std::string> names;
    // Member order follows the JSON object, so ElementsAre checks the order in which the driver
    // wrote the members.
    for (const auto& member : object.GetObject()) {
        names.emplace_back(member.name.GetString());
    }
    return names;
}

TEST_F(DriverTest, ReferenceSampleThenAutomaticSamplesWriteTableRecordsAndFigures) {
    write_samples({"S1", "S2"});
    analysis.respond = [](const GroupAnalysisRequest& request) {
        GroupAnalysisOutcome outcome = ScriptedAnalysis::default_outcome(request);
        // Only the isoGDGTs group is altered: GDGT-1 gets a NaN area and GDGT-1b is removed.
        if (request.traces.front() == "1302") {
            outcome.peak_results.record("GDGT-1").area = {nan};  // an area that is not a number
            outcome.peak_results = [&] {  // GDGT-1b got nothing from the analysis
                PeakResults kept;
                for (const auto& [compound, rec] : outcome.peak_results) {
                    if (compound != "GDGT-1b") {
                        kept.record(compound) = rec;
                    }
                }
                return kept;
            }();
            // The reference peaks now hold Standard, GDGT-0 and GDGT-1 only, which is the map
            // checked at expected_reference.
            outcome.reference_peaks = outcome.peak_results;
        }
        return outcome;
    };
    const HplcIntegrationResult result = run();

    // Neither a NaN area nor a compound the analysis returned nothing for is a zero.
    EXPECT_EQ(results_text(),
              "Sample Name,Standard,GDGT-0,GDGT-1,GDGT-1b\n"
              "S1,100.0,100.0,,\n"
              "S2,100.0,100.0,,\n");

    // Reference sample by hand (no reference peaks), later samples from the reference peaks.
    ASSERT_EQ(analysis.calls.size(), 4U);
    // There are two groups per sample, so calls 0 and 1 belong to S1, the reference sample, and
    // calls 2 and 3 to S2.
    EXPECT_TRUE(analysis.calls[0].is_reference && analysis.calls[1].is_reference);
    EXPECT_TRUE(analysis.calls[0].reference_rt.empty() && analysis.calls[1].reference_rt.empty());
    EXPECT_FALSE(analysis.calls[2].is_reference || analysis.calls[3].is_reference);
    // Standard is 20 from position 0 of the Reference group; GDGT-0 is 20 and GDGT-1 is 21 from
    // positions 0 and 1 of isoGDGTs; GDGT-1b is absent because it was removed.
    const std::map<std::string, double> expected_reference{{"Standard", 20.0}, {"GDGT-0", 20.0}, {"GDGT-1", 21.0}};
    EXPECT_EQ(analysis.calls[2].reference_rt, expected_reference);
    EXPECT_EQ(analysis.calls[2].first_trace, "744");
    EXPECT_EQ(analysis.calls[3].first_trace, "1302");
    // The reference sample's table already carries rt_corr.
    EXPECT_TRUE(analysis.calls[0].has_rt_corr);

    const io::JsonDocument s1 = sample_record("S1");
    // A record holds the sample name, then one member for each group, keyed by the group name.
    EXPECT_THAT(member_names(s1), ElementsAre("Sample Name", "Reference", "isoGDGTs"));
    EXPECT_STREQ(s1["Sample Name"].GetString(), "S1");
    const io::JsonValue& iso = s1["isoGDGTs"];
    EXPECT_THAT(member_names(iso), ElementsAre("GDGT-0", "GDGT-1", "GDGT-1b"));
    EXPECT_EQ(iso["GDGT-0"]["Area"][0].GetDouble(), 100.0);
    EXPECT_EQ(iso["GDGT-0"]["Retention Time"][0].GetDouble(), 20.0);
    EXPECT_STREQ(iso["GDGT-0"]["Model Type"][0].GetString(), "Single-Gaussian");
    EXPECT_TRUE(std::isnan(iso["GDGT-0"]["Model Parameters"]["Amplitude Unc"][0].GetDouble()));
    EXPECT_TRUE(std::isinf(iso["GDGT-0"]["Model Parameters"]["Width Unc"][0].GetDouble()));
    EXPECT_EQ(iso["GDGT-0"]["Fit"]["y"][0][1].GetDouble(), 2.0);
    EXPECT_TRUE(std::isnan(iso["GDGT-1"]["Area"][0].GetDouble()));
    // A compound the analysis returned nothing for is stored as the integer 0 in the record, while
    // its results cell stays empty.
    EXPECT_TRUE(iso["GDGT-1b"].IsInt() && iso["GDGT-1b"].GetInt() == 0);
    const std::string s1_text = io::read_text_file(output() / "Individual Samples" / "S1.json");
    // Sample records use a three-space indent, unlike the two-space metadata file.
    EXPECT_THAT(s1_text, HasSubstr("{\n   \"Sample Name\": \"S1\",\n   \"Reference\": {\n      \"Standard\""));
    EXPECT_THAT(s1_text, HasSubstr("NaN"));
    EXPECT_THAT(s1_text, HasSubstr("Infinity"));

    // Figures are named sample_group.png, one for each group analysed.
    for (const char* figure : {"S1_Reference.png", "S1_isoGDGTs.png", "S2_Reference.png", "S2_isoGDGTs.png"}) {
        EXPECT_TRUE(fs::exists(output() / "Figures_Elutra" / figure)) << figure;
    }
    EXPECT_EQ(result.folder_path, folder.path().string());
    EXPECT_EQ(result.results_file_path, output() / "results_peak_area.csv");
    EXPECT_EQ(result.figures_folder, output() / "Figures_Elutra");
    EXPECT_EQ(result.sample_path, output() / "Individual Samples");
    // The default sample CSV is detected as multi-channel with "RT (min)" as its time column.
    EXPECT_EQ(result.schema_type, model::SchemaType::multi_channel);
    EXPECT_EQ(result.time_column, "RT (min)");
    EXPECT_EQ(result.gdgt_meta_set.names, set.names);
    // Each empty cell is named as the sample ends, and again in the closing summary.
    const std::string warning = "Warning: S1 has no area for GDGT-1, GDGT-1b; their cells stay empty.\n";
    EXPECT_THAT(out.str(), HasSubstr("Sample 1 of 2: S1\n"));
    EXPECT_THAT(out.str(), HasSubstr("Sample 2 of 2: S2\n"));
    EXPECT_THAT(out.str(), HasSubstr("Finished.\nRun complete: 2 sample(s) integrated and saved in this run.\n"
                                     "Results file: " + (output() / "results_peak_area.csv").string() + "\n"
                                     "Figures folder: " + (output() / "Figures_Elutra").string() + "\n" + warning +
                                     "Warning: S2 has no area for GDGT-1, GDGT-1b; their cells stay empty.\n"));
    EXPECT_EQ(result.report.samples.size(), 2U);
    EXPECT_THAT(result.report.samples[1].not_integrated, ElementsAre("GDGT-1", "GDGT-1b"));
}

TEST_F(DriverTest, ANoPeakMarkerKeepsItsZeroAndIsNotReportedMissing) {
    write_samples({"S1"});
    analysis.respond = [](const GroupAnalysisRequest& request) {
        GroupAnalysisOutcome outcome = ScriptedAnalysis::default_outcome(request);
        // An area of 0 with model type "Absent" is written as 0.0 and does not count as missing.
        outcome.peak_results.record("Standard").area = {0.0};  // the user's "No peak" marker
        outcome.peak_results.record("Standard").model_type = {"Absent"};
        return outcome;
    };
    const HplcIntegrationResult result = run();
    // Standard is 0.0 from the marker; the isoGDGTs compounds keep 100, 110 and 120 from their
    // positions.
    EXPECT_EQ(results_text(), "Sample Name,Standard,GDGT-0,GDGT-1,GDGT-1b\nS1,0.0,100.0,110.0,120.0\n");
    EXPECT_TRUE(result.report.samples.at(0).not_integrated.empty());
    EXPECT_THAT(out.str(), HasSubstr("Every compound of these samples has an area or a \"No peak\" marker.\n"));
}

TEST_F(DriverTest, ProgressNamesEachSampleAndGroupAndCanStopTheRun) {
    write_samples({"S1", "S2", "S3"});
    std::vector<std::string> seen;
    HplcIntegrationOptions options;
    // The callback runs before each group, so throwing Cancelled from it stops the run before that
    // group is analysed.
    options.progress_callback = [&](const RunProgress& progress) {
        seen.push_back(std::to_string(progress.sample_number) + "/" + std::to_string(progress.sample_count) + " " +
                       progress.sample_name + " " + std::to_string(progress.group_number) + "/" +
                       std::to_string(progress.group_count) + " " + progress.group_name);
        // Throwing at S2's second group means S2 never finishes, so no row for S2 is written.
        if (progress.sample_name == "S2" && progress.group_number == 2) {
            throw Cancelled("Cancelled from the page.");
        }
    };
    EXPECT_THROW(run(options), Cancelled);
    EXPECT_THAT(seen, ElementsAre("1/3 S1 1/2 Reference", "1/3 S1 2/2 isoGDGTs", "2/3 S2 1/2 Reference",
                                  "2/3 S2 2/2 isoGDGTs"));
    // Stopped between groups: S1 is saved, S2 is not, and the summary says so.
    EXPECT_EQ(results_text(), "Sample Name,Standard,GDGT-0,GDGT-1,GDGT-1b\nS1,100.0,100.0,110.0,120.0\n");
    EXPECT_THAT(out.str(), HasSubstr("Run stopped: 1 sample(s) integrated and saved in this run.\n"));
    // A stopped run prints its own summary instead of "Finished.".
    EXPECT_THAT(out.str(), Not(HasSubstr("Finished.")));
}

TEST_F(DriverTest, AMovedWindowServesItsSampleOnlyAndIsReported) {
    write_samples({"S1", "S2"});
    analysis.respond = [](const GroupAnalysisRequest& request) {
        GroupAnalysisOutcome outcome = ScriptedAnalysis::default_outcome(request);
        // Only the Reference group of the reference sample S1 returns a moved window.
        if (request.is_reference && request.traces.front() == "744") {
            outcome.window_bounds = {12.5, 18.0};
        }
        return outcome;
    };
    const HplcIntegrationResult result = run();
    ASSERT_EQ(analysis.calls.size(), 4U);
    // Call 2 is S2's Reference group, which still gets the configured 10 to 20.
    EXPECT_EQ(analysis.calls[2].window, (model::TimeWindow{10.0, 20.0}));
    // Neither the caller's set nor the set in the result takes the moved window.
    EXPECT_EQ(set.window, testing::two_group_set().window);
    EXPECT_EQ(result.gdgt_meta_set.window, testing::two_group_set().window);
    EXPECT_THAT(out.str(), HasSubstr("The window of Reference was [12.5, 18.0] min for S1 only; set it in Configure "
                                     "to keep it for later samples.\n"));

    // Custom windows stay as given too.
    TempFolder other;
    other.write("S1.csv", testing::default_sample_csv());
    // The custom windows are passed by std::ref, and every analysis shifts its start by 0.5; the
    // check at the end shows the caller's vector is left as given.
    std::vector<model::TimeWindow> custom{{1.0, 2.0}, {3.0, 4.0}};
    model::GdgtMetaSet fresh = testing::two_group_set();
    ScriptedAnalysis moved;
    moved.respond = [](const GroupAnalysisRequest& request) {
        GroupAnalysisOutcome outcome = ScriptedAnalysis::default_outcome(request);
        outcome.window_bounds = {request.window_bounds.start + 0.5, request.window_bounds.end};
        return outcome;
    };
    hplc_integration(other.path().string(),
                     {.windows = std::ref(custom), .gdgt_meta_set = &fresh, .edit_metadata = false},
                     {.analyze_group = moved.hook(), .edit_metadata = {}, .in = &in, .out = &out});
    EXPECT_EQ(custom, (std::vector<model::TimeWindow>{{1.0, 2.0}, {3.0, 4.0}}));
    EXPECT_EQ(fresh.window, testing::two_group_set().window);
}

TEST_F(DriverTest, RerunSkipsSamplesInTheTableComparedAsTextAndAppendsNewCompounds) {
    write_samples({"001", "1", "S3"});
    fs::create_directories(output());
    // The existing table has extra columns, Old and Note, and a quoted comma in one cell. Those
    // columns are kept, the new compound columns are appended after them, and the old rows are
    // padded with empty cells.
    io::write_file_atomically(output() / "results_peak_area.csv",
                              "Sample Name,Old,Standard,Note\n001,2.5,1.0,\"a, b\"\nS9,,3.0,x\n");
    run();
    // "1" is not "001": it is integrated, as the reference sample, then S3 automatically.
    ASSERT_EQ(analysis.calls.size(), 4U);
    EXPECT_EQ(analysis.calls[0].sample, "1");
    EXPECT_TRUE(analysis.calls[0].is_reference);
    EXPECT_EQ(analysis.calls[2].sample, "S3");
    EXPECT_FALSE(analysis.calls[2].is_reference);
    EXPECT_EQ(results_text(),
              "Sample Name,Old,Standard,Note,GDGT-0,GDGT-1,GDGT-1b\n"
              "001,2.5,1.0,\"a, b\",,,\n"
              "S9,,3.0,x,,,\n"
              "1,,100.0,,100.0,110.0,120.0\n"
              "S3,,100.0,,100.0,110.0,120.0\n");
    // A skipped sample gets no record file.
    EXPECT_FALSE(fs::exists(output() / "Individual Samples" / "001.json"));

    // Without a stored record of the last sample (S9) the first new sample is picked by hand, and told so.
    EXPECT_THAT(out.str(), HasSubstr("Warning: no stored peaks of S9 were found, so pick the peaks of 1 by hand"));

    // A second rerun finds every sample done, analyses nothing and says there was nothing left to do.
    analysis.calls.clear();
    // The output is emptied so the following checks see only the second run.
    out.str("");
    const HplcIntegrationResult again = run();
    EXPECT_TRUE(analysis.calls.empty());
    EXPECT_TRUE(again.report.nothing_to_do());
    // The count of 3 is the CSV files 001, 1 and S3; the S9 row has no file and is not counted.
    EXPECT_THAT(out.str(), HasSubstr("Nothing left to do: all 3 samples of this folder are already in "));
    EXPECT_THAT(out.str(), Not(HasSubstr("Finished.")));
}

TEST_F(DriverTest, CancelledSecondGroupKeepsTheFirstFigureAndWritesNoRow) {
    write_samples({"S1", "S2"});
    analysis.respond = [](const GroupAnalysisRequest& request) -> GroupAnalysisOutcome {
        // Cancelling inside S2's isoGDGTs group comes after S2's Reference figure was saved.
        if (request.sample_name == "S2" && request.traces.front() == "1302") {
            throw Cancelled();
        }
        return ScriptedAnalysis::default_outcome(request);
    };
    EXPECT_THROW(run(), Cancelled);
    EXPECT_EQ(results_text(), "Sample Name,Standard,GDGT-0,GDGT-1,GDGT-1b\nS1,100.0,100.0,110.0,120.0\n");
    EXPECT_TRUE(fs::exists(output() / "Figures_Elutra" / "S2_Reference.png"));
    EXPECT_FALSE(fs::exists(output() / "Figures_Elutra" / "S2_isoGDGTs.png"));
    // A sample stopped part way writes neither a row nor a record, but keeps the figures already
    // saved.
    EXPECT_FALSE(fs::exists(output() / "Individual Samples" / "S2.json"));

    EXPECT_THAT(out.str(), HasSubstr("Run stopped: 1 sample(s) integrated and saved in this run.\n"));

    // The next run integrates S2 again, pre-picked from the peaks stored for S1, the last sample saved.
    analysis.respond = ScriptedAnalysis::default_outcome;
    analysis.calls.clear();
    run();
    ASSERT_EQ(analysis.calls.size(), 2U);
    EXPECT_EQ(analysis.calls[0].sample, "S2");
    EXPECT_FALSE(analysis.calls[0].is_reference);
    // These are S1's stored retention times: Standard is 20, and the isoGDGTs compounds are 20, 21
    // and 22 from their positions.
    const std::map<std::string, double> stored{
        {"Standard", 20.0}, {"GDGT-0", 20.0}, {"GDGT-1", 21.0}, {"GDGT-1b", 22.0}};
    EXPECT_EQ(analysis.calls[0].reference_rt, stored);
    // Each group of S2 receives the full map, with compounds from every group.
    EXPECT_EQ(analysis.calls[1].reference_rt, stored);
    EXPECT_THAT(out.str(), HasSubstr("Resuming: S2 opens with the peaks picked in S1, the last sample saved.\n"));
    EXPECT_THAT(results_text(), HasSubstr("S1,100.0,100.0,110.0,120.0\nS2,100.0,100.0,110.0,120.0\n"));
}

TEST_F(DriverTest, TUpdatesTheReferencePeaksOfLaterSamples) {
    write_samples({"S1", "S2", "S3"});
    // Pressing T in a non-reference sample makes its picked peaks the reference peaks for later
    // samples. In the reference sample it changes nothing, and no message is printed.
    analysis.respond = [](const GroupAnalysisRequest& request) {
        GroupAnalysisOutcome outcome = ScriptedAnalysis::default_outcome(request);
        if (request.traces.front() == "1302" && request.sample_name == "S1") {
            outcome.t_pressed = true;  // in the reference sample this changes nothing
        }
        if (request.traces.front() == "1302" && request.sample_name == "S2") {
            outcome.peak_results.record("GDGT-0").retention_time = {26.0};
            outcome.t_pressed = true;
        }
        // Otherwise a non-reference sample hands back the reference peaks it received, so only the
        // T press changes them.
        if (!request.is_reference) {
            outcome.reference_peaks = request.reference_peaks;
        }
        return outcome;
    };
    run();
    ASSERT_EQ(analysis.calls.size(), 6U);
    // Calls 0 and 1 are S1, 2 and 3 are S2, and 4 and 5 are S3; odd calls are the isoGDGTs group.
    EXPECT_EQ(analysis.calls[3].reference_rt.at("GDGT-0"), 20.0);  // S2 sees S1's references
    EXPECT_EQ(analysis.calls[5].reference_rt.at("GDGT-0"), 26.0);  // S3 sees S2's update
    // Standard keeps S1's value because S2 pressed T only in its isoGDGTs group.
    EXPECT_EQ(analysis.calls[5].reference_rt.at("Standard"), 20.0);
    EXPECT_THAT(out.str(), HasSubstr("Reference peaks updated using S2.\n"));
    EXPECT_THAT(out.str(), ::testing::Not(HasSubstr("Reference peaks updated using S1.")));
}

TEST_F(DriverTest, LastGroupWinsForSharedCompoundsAndGroupNames) {
    write_samples({"S1"});
    set = model::GdgtMetaSet{};
    // "Dup" appears twice, and X sits in both of those groups.
    set.append_group("Dup", {{"744", std::string("X")}}, {10.0, 20.0});
    set.append_group("Other", {{"1300", std::string("Z\u00e9")}}, {10.0, 20.0});
    set.append_group("Dup", {{"1302", std::vector<std::string>{"Y", "X"}}}, {20.0, 30.0});
    run();
    // Columns in order of first appearance, values of the last group holding them.
    EXPECT_EQ(results_text(), "Sample Name,X,Z\u00e9,Y\nS1,110.0,100.0,100.0\n");
    const io::JsonDocument s1 = sample_record("S1");
    // Both Dup groups share one key in the record, which holds the later group's compounds in its
    // order.
    EXPECT_THAT(member_names(s1), ElementsAre("Sample Name", "Dup", "Other"));
    EXPECT_THAT(member_names(s1["Dup"]), ElementsAre("Y", "X"));
    EXPECT_EQ(s1["Dup"]["X"]["Area"][0].GetDouble(), 110.0);
    // Non-ASCII names are written as \u escapes.
    EXPECT_THAT(io::read_text_file(output() / "Individual Samples" / "S1.json"), HasSubstr("\"Z\\u00E9\": {"));
}

TEST_F(DriverTest, NamesWithPathPartsStayInsideTheOutputFolders) {
    // The file name minus ".csv" leaves the sample name "..", and the group names below contain
    // slashes and a backslash.
    folder.write("...csv", testing::default_sample_csv());  // sample name ".."
    set = model::GdgtMetaSet{};
    set.append_group("../../escape", {{"744", std::string("Standard")}}, {10.0, 20.0});
    set.append_group("a\\b/c", {{"1302", std::string("GDGT-0")}}, {20.0, 30.0});
    run();
    std::vector<std::string> written;
    for (const auto& entry : fs::recursive_directory_iterator(folder.path())) {
        if (entry.is_regular_file()) {
            written.push_back(fs::relative(entry.path(), folder.path()).generic_string());
        }
    }
    std::sort(written.begin(), written.end());
    // In file names, each slash or backslash becomes an underscore and the sample and group are
    // joined by one, so nothing is written outside Output_Elutra; the record of ".." is "...json".
    EXPECT_THAT(written, ElementsAre("...csv", "Output_Elutra/Figures_Elutra/.._.._.._escape.png",
                                     "Output_Elutra/Figures_Elutra/.._a_b_c.png", "Output_Elutra/Individual Samples/...json",
                                     "Output_Elutra/results_peak_area.csv"));
    // The record keeps the names as they are.
    EXPECT_THAT(member_names(sample_record("..")), ElementsAre("Sample Name", "../../escape", "a\\b/c"));
    EXPECT_THAT(results_text(), HasSubstr("\n..,100.0,100.0\n"));
}

TEST_F(DriverTest, SingleChannelRunLeavesTheCallersWindowAsConfigured) {
    const std::string csv = testing::sample_csv({{"Signal", {{5.0, 100.0}, {6.0, 50.0}}}});
    folder.write("S1.csv", csv);
    folder.write("S2.csv", csv);
    model::TimeWindow general_window{2.0, 9.5};
    // Each analysis moves its start by 1.0, which must not carry over to the next sample or to the
    // caller's window.
    analysis.respond = [](const GroupAnalysisRequest& request) {
        GroupAnalysisOutcome outcome = ScriptedAnalysis::default_outcome(request);
        outcome.window_bounds = {request.window_bounds.start + 1.0, request.window_bounds.end};
        return outcome;
    };
    // The metadata set is passed but goes unused in a single-channel run, as the unchanged windows
    // show.
    model::GdgtMetaSet ignored = testing::two_group_set();
    const HplcIntegrationResult result = run({.gdgt_meta_set = &ignored,
                                              .schema_type = model::SchemaType::single_channel,
                                              .single_channel_compounds = std::vector<std::string>{"A", " ", "B"},
                                              .single_channel_window = &general_window,
                                              .normalize_by_standard = true,
                                              .reference_trace = "744"});
    ASSERT_EQ(analysis.calls.size(), 2U);
    EXPECT_EQ(analysis.calls[0].first_trace, "Signal");
    EXPECT_EQ(analysis.calls[0].window, (model::TimeWindow{2.0, 9.5}));
    EXPECT_EQ(analysis.calls[1].window, (model::TimeWindow{2.0, 9.5}));
    EXPECT_EQ(general_window, (model::TimeWindow{2.0, 9.5}));
    EXPECT_EQ(result.gdgt_meta_set.window, (std::vector<model::TimeWindow>{{2.0, 9.5}}));
    EXPECT_EQ(result.schema_type, model::SchemaType::single_channel);
    EXPECT_EQ(ignored.window, testing::two_group_set().window);
    EXPECT_EQ(results_text(), "Sample Name,A,B\nS1,100.0,110.0\nS2,100.0,110.0\n");
    // A single-channel run is analysed as one group named "Compounds".
    EXPECT_TRUE(fs::exists(output() / "Figures_Elutra" / "S1_Compounds.png"));
}

TEST_F(DriverTest, SingleChannelWithoutWindowUsesTheFirstThousandRows) {
    folder.write("S1.csv", testing::sample_csv({{"Signal", {{5.0, 100.0}}}}));
    // With no window and no compound list, the single compound is named after the signal column,
    // and the range comes from the sample's rows, as the test name states.
    run({.schema_type = model::SchemaType::single_channel});
    ASSERT_EQ(analysis.calls.size(), 1U);
    EXPECT_EQ(analysis.calls[0].window, (model::TimeWindow{0.0, 19.98}));
    EXPECT_EQ(results_text(), "Sample Name,Signal\nS1,100.0\n");
}

// Each setting error is a ValueError raised before any analysis is called or any results file is
// written.
TEST_F(DriverTest, SettingErrorsComeBeforeAnyAnalysis) {
    write_samples({"S1"});
    std::vector<model::TimeWindow> one_window{{1.0, 2.0}};
    struct Case {
        std::string name;
        std::optional<std::string> folder_path;
        std::function<void(HplcIntegrationOptions&)> adjust;
        std::string message;
    };
    // A missing folder path and an empty one give the same message.
    const std::vector<Case> cases{
        {"no folder", std::nullopt, [](HplcIntegrationOptions&) {},
         "A folder path is required for interactive integration."},
        {"empty folder", "", [](HplcIntegrationOptions&) {}, "A folder path is required for interactive integration."},
        {"custom windows", folder.path().string(), [&](HplcIntegrationOptions& o) { o.windows = std::ref(one_window); },
         "The number of custom windows provided does not match the number of GDGT groups selected."},
        {"window without an end", folder.path().string(),
         [&](HplcIntegrationOptions&) {
             // A NaN end is rejected, and the message prints it as nan.
             set.window[1] = {1.0, std::nan("")};
         },
         "The window of the group 'isoGDGTs' is [1.0, nan]; it must hold two numbers, start and end."},
    };
    for (const auto& c : cases) {
        // The set is rebuilt for each case because the last case edits it through the fixture
        // reference.
        set = testing::two_group_set();
        HplcIntegrationOptions options{.gdgt_meta_set = &set, .edit_metadata = false};
        c.adjust(options);
        try {
            hplc_integration(c.folder_path, options, {.analyze_group = analysis.hook(), .edit_metadata = {}, .in = &in, .out = &out});
            ADD_FAILURE() << c.name << ": no error";
        } catch (const ValueError& error) {
            EXPECT_EQ(std::string(error.what()), c.message) << c.name;
        }
    }
    EXPECT_TRUE(analysis.calls.empty());
    EXPECT_FALSE(fs::exists(output() / "results_peak_area.csv"));
}

}  // namespace
}  // namespace elutra::integration
