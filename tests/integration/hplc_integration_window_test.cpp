// The driver with real analysis windows, worked through QTest from a timer: the
// reference sample by clicks, later samples automatically, cancellation, resume.

#include <gmock/gmock.h>
#include <gtest/gtest.h>


#include <CLI/CLI.hpp>

#include <QApplication>
#include <QTest>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <sstream>

#include "analysis_window_user.hpp"
#include "driver_fixture.hpp"
#include "integration/hplc_integration.hpp"
#include "integration/integration_commands.hpp"
#include "io/csv_reader.hpp"
#include "io/error.hpp"
#include "io/json.hpp"

namespace elutra::integration {
namespace {
namespace fs = std::filesystem;
using ::testing::ElementsAre;
using elutra::testing::AnalysisWindow;
using elutra::testing::ScriptedUser;
using testing::TempFolder;

// Runs the driver while the user's scripts work the windows it opens.
void run(ScriptedUser& user, const std::string& folder, HplcIntegrationOptions options) {
    // The driver's console streams: an empty input and an output the test never reads.
    std::istringstream in;
    std::ostringstream out;
    // serve_during runs the driver while the user's scripts answer each window it opens; 60000 is
    // the bound handed to serve_during.
    user.serve_during(
        [&] {
            hplc_integration(folder, std::move(options),
                             {.analyze_group = {}, .edit_metadata = {}, .in = &in, .out = &out});
        },
        60000);
}

// S1 by hand: the standard, GDGT-0 and both peaks of trace 1300.
void pick_by_hand(ScriptedUser& scripts, const std::string& sample) {
    // Scripts are keyed by sample and by the first trace of a group; the standard's window gets
    // one click on subplot 0 at 15 min.
    scripts.on(sample, "744", [](const AnalysisWindow& w) {
        w.click(0, 15.0);
        w.finish();
    });
    // Subplot 0 holds trace 1302, where GDGT-0 is clicked at 25 min; subplot 1 holds trace 1300,
    // where the two clicks at 27 and 28 min pick GDGT-1 and GDGT-1b.
    scripts.on(sample, "1302", [](const AnalysisWindow& w) {
        w.click(0, 25.0);
        w.click(1, 27.0);
        w.click(1, 28.0);
        w.finish();
    });
}

// One compound's first fitted peak, as stored in a sample's JSON record.
struct RecordPeak {
    double area;
    double rt;
    std::string model;
};

// Reads index 0 of the record's Area, Retention Time and Model Type arrays; the tests compare that
// area with the results table cell.
RecordPeak peak_of(const io::JsonValue& group, const char* compound) {
    const io::JsonValue& record = group[compound];
    return {record["Area"][0].GetDouble(), record["Retention Time"][0].GetDouble(), record["Model Type"][0].GetString()};
}

// Each test gets a fresh temporary folder, its own copy of the two-group set and an empty script
// registry; options() hands the driver the set's address, so a later change to set, such as
// append_group, reaches the next run.
class DriverWindowTest : public ::testing::Test {
protected:
    HplcIntegrationOptions options() { return {.gdgt_meta_set = &set, .edit_metadata = false}; }
    [[nodiscard]] fs::path output() const { return folder.path() / "Output_Elutra"; }
    // Sample Name is read as text so names like 001 come back as written rather than as numbers.
    [[nodiscard]] io::CsvTable results() const {
        io::CsvReadOptions read;
        read.text_columns = {"Sample Name"};
        return io::read_csv(output() / "results_peak_area.csv", read);
    }
    [[nodiscard]] io::JsonDocument sample_record(const std::string& name) const {
        return io::read_json_file(output() / "Individual Samples" / (name + ".json"));
    }

    TempFolder folder;
    model::GdgtMetaSet set = testing::two_group_set();
    ScriptedUser scripts;
};

TEST_F(DriverWindowTest, ReferenceByClicksLaterSamplesAutomaticallyAndTheMovedWindowServesItsSampleOnly) {
    // S2 is the same chromatogram shifted by 0.06 min, so each expected S2 time below is the S1
    // time plus 0.06.
    folder.write("S1.csv", testing::default_sample_csv());
    folder.write("S2.csv", testing::default_sample_csv(0.06));
    scripts.on("S1", "744", [](const AnalysisWindow& w) {
        w.click(0, 15.0);
        // The window is moved after the click, so the pick at 15 min lies inside the new 12 to 19
        // range.
        w.move_window(12.0, 19.0);
        w.finish();
    });
    scripts.on("S1", "1302", [](const AnalysisWindow& w) {
        w.click(0, 25.0);
        w.click(1, 27.0);
        w.click(1, 28.0);
        w.finish();
    });
    // Filled in by S2's script, so the range S2's window opened on can be checked after the run.
    std::pair<double, double> s2_window;
    scripts.on("S2", "744", [&](const AnalysisWindow& w) {
        s2_window = w.xlim();
        w.finish();  // the peaks are already chosen at the reference times
    });
    scripts.on("S2", "1302", [](const AnalysisWindow& w) { w.finish(); });

    run(scripts, folder.path().string(), options());

    // opened() lists each window as sample|trace in the order it opened: both groups of S1, then
    // both of S2.
    EXPECT_THAT(scripts.opened(), ElementsAre("S1|744", "S1|1302", "S2|744", "S2|1302"));
    // The window moved in S1 is not S2's: S2 opens on the configured window, which stays as it was.
    EXPECT_EQ(s2_window, std::make_pair(10.0, 20.0));
    // A fresh two_group_set gives the configured window, so this shows the driver left the shared
    // set untouched.
    EXPECT_EQ(set.window[0], testing::two_group_set().window[0]);

    const io::CsvTable table = results();
    EXPECT_THAT(table.names(), ElementsAre("Sample Name", "Standard", "GDGT-0", "GDGT-1", "GDGT-1b"));
    // ASSERT rather than EXPECT, so the loop below never reads past the two rows.
    ASSERT_EQ(table.row_count, 2U);
    EXPECT_THAT(table.find("Sample Name")->texts, ElementsAre("S1", "S2"));
    const double shifts[] = {0.0, 0.06};
    const char* names[] = {"S1", "S2"};
    for (std::size_t row = 0; row < 2; ++row) {
        const io::JsonDocument record = sample_record(names[row]);
        // true_area is the area of a Gaussian of that height with width 0.1, height·0.1·√(2π); for
        // the standard that is 1000·0.1·2.5066 ≈ 250.7.
        const struct {
            const char* group;
            const char* compound;
            double rt;
            double true_area;
        } expected[] = {{"Reference", "Standard", 15.0, 1000 * 0.1 * std::sqrt(2 * M_PI)},
                        {"isoGDGTs", "GDGT-0", 25.0, 800 * 0.1 * std::sqrt(2 * M_PI)},
                        {"isoGDGTs", "GDGT-1", 27.0, 600 * 0.1 * std::sqrt(2 * M_PI)},
                        {"isoGDGTs", "GDGT-1b", 28.0, 400 * 0.1 * std::sqrt(2 * M_PI)}};
        for (const auto& e : expected) {
            const RecordPeak peak = peak_of(record[e.group], e.compound);
            // The fitted time follows the sample's shift: GDGT-1b is expected at 28.0 in S1 and at
            // 28.06 in S2.
            EXPECT_NEAR(peak.rt, e.rt + shifts[row], 1e-9) << names[row] << " " << e.compound;
            // Areas come from a fit, so they need only lie within 5% of the true area, e.g. 250.7
            // ± 12.5 for the standard.
            EXPECT_NEAR(peak.area, e.true_area, 0.05 * e.true_area) << names[row] << " " << e.compound;
            EXPECT_NE(peak.model, "Absent");
            // The table holds exactly the record's first area.
            EXPECT_EQ(table.find(e.compound)->numbers[row], peak.area) << names[row] << " " << e.compound;
        }
        // One figure per sample and group, named sample_group.png.
        for (const char* group : {"Reference", "isoGDGTs"}) {
            EXPECT_TRUE(fs::exists(output() / "Figures_Elutra" / (std::string(names[row]) + "_" + group + ".png")));
        }
    }
}

TEST_F(DriverWindowTest, CancelledGroupLeavesNoRowAndRerunsSkipFinishedSamples) {
    folder.write("001.csv", testing::default_sample_csv());
    folder.write("002.csv", testing::default_sample_csv(0.06));
    pick_by_hand(scripts, "001");
    // 002's reference group is accepted, then its isoGDGTs window is closed instead of finished,
    // which must end the run with Cancelled.
    scripts.on("002", "744", [](const AnalysisWindow& w) { w.finish(); });
    scripts.on("002", "1302", [](const AnalysisWindow& w) { w.close(); });
    EXPECT_THROW(run(scripts, folder.path().string(), options()), Cancelled);
    // The figure of the finished Reference group is already written, but the cancelled group
    // leaves no figure, no record and no results row.
    EXPECT_TRUE(fs::exists(output() / "Figures_Elutra" / "002_Reference.png"));
    EXPECT_FALSE(fs::exists(output() / "Figures_Elutra" / "002_isoGDGTs.png"));
    EXPECT_FALSE(fs::exists(output() / "Individual Samples" / "002.json"));
    EXPECT_THAT(results().find("Sample Name")->texts, ElementsAre("001"));

    // The rerun skips "001"; 002 opens pre-picked from the peaks stored for 001, so the user only confirms.
    ScriptedUser rerun;
    rerun.on("002", "744", [](const AnalysisWindow& w) { w.finish(); });
    rerun.on("002", "1302", [](const AnalysisWindow& w) { w.finish(); });
    run(rerun, folder.path().string(), options());
    EXPECT_THAT(rerun.opened(), ElementsAre("002|744", "002|1302"));
    EXPECT_THAT(results().find("Sample Name")->texts, ElementsAre("001", "002"));

    // A new sample with a new group: its compound becomes a new column at the right.
    folder.write("003.csv", testing::default_sample_csv());
    // The set is changed in place, and options() passes its address, so the third run also sees
    // the Extra group over 20 to 30 min, with trace 1302 named GDGT-0 extra.
    set.append_group("Extra", {{"1302", std::string("GDGT-0 extra")}}, {20.0, 30.0});
    ScriptedUser third;
    third.on("003", "744", [](const AnalysisWindow& w) { w.finish(); });
    third.on("003", "1302", [](const AnalysisWindow& w) {  // both groups start with trace 1302
        // Both of 003's 1302 windows reach this one script; the isoGDGTs window has an upper limit
        // of 35, so any other upper limit means the Extra window, which needs a click.
        if (w.xlim().second != 35.0) {
            w.click(0, 25.0);  // the new compound has no stored peak to start from
        }
        w.finish();
    });
    run(third, folder.path().string(), options());
    // The isoGDGTs window opens before the Extra one, matching the order of the groups in the set.
    EXPECT_THAT(third.opened(), ElementsAre("003|744", "003|1302", "003|1302"));
    const io::CsvTable table = results();
    EXPECT_THAT(table.names(), ElementsAre("Sample Name", "Standard", "GDGT-0", "GDGT-1", "GDGT-1b", "GDGT-0 extra"));
    const auto& extra = table.find("GDGT-0 extra")->numbers;
    // Rows saved before the column existed have empty cells for it, read back as NaN.
    EXPECT_TRUE(std::isnan(extra[0]) && std::isnan(extra[1]));
    // GDGT-0 extra was clicked at 25 min on trace 1302, the same peak as GDGT-0, so both areas are
    // equal.
    EXPECT_EQ(extra[2], table.find("GDGT-0")->numbers[2]);
}

TEST_F(DriverWindowTest, CommandLineRunsGeneralModeWithItsCompoundsAndWindow) {
    // One trace named Signal; judged by the expected areas below, it has a peak of height 100 at 5
    // min and one of height 50 at 6 min.
    folder.write("S1.csv", testing::sample_csv({{"Signal", {{5.0, 100.0}, {6.0, 50.0}}}}));
    std::pair<double, double> opened_window;
    scripts.on("S1", "Signal", [&](const AnalysisWindow& w) {
        opened_window = w.xlim();
        // Single-channel mode puts both compounds on subplot 0; the area checks show the first
        // click went to A and the second to B, in the order of --compounds.
        w.click(0, 5.0);
        w.click(0, 6.0);
        w.finish();
    });
    CLI::App app;
    add_integration_commands(app);
    // With false as the second argument, CLI11 parses the string as a command line without a
    // program name, so hplc-integration is read as the subcommand.
    scripts.serve_during([&] {
        app.parse("hplc-integration " + folder.path().string() + " --single-channel --compounds A,B --window 2,9",
                  false);
    });
    // The window opens on the range given by --window.
    EXPECT_EQ(opened_window, std::make_pair(2.0, 9.0));
    const io::CsvTable table = results();
    EXPECT_THAT(table.names(), ElementsAre("Sample Name", "A", "B"));
    // A true area of about 25.07 with a tolerance of 2.0; for B, about 12.53 with 1.0.
    EXPECT_NEAR(table.find("A")->numbers.at(0), 100 * 0.1 * std::sqrt(2 * M_PI), 2.0);
    EXPECT_NEAR(table.find("B")->numbers.at(0), 50 * 0.1 * std::sqrt(2 * M_PI), 1.0);
    EXPECT_TRUE(fs::exists(output() / "Figures_Elutra" / "S1_Compounds.png"));
}

// Each line must fail while parsing, so the folder /nowhere, which does not exist, never matters.
TEST(IntegrationCommand, RejectsInconsistentOptionsBeforeRunning) {
    const char* cases[] = {
        "hplc-integration /nowhere --windows maybe",
        "hplc-integration /nowhere --reference-trace 744",
        "hplc-integration /nowhere --normalize",
        "hplc-integration /nowhere --compounds A,B",
        "hplc-integration /nowhere --single-channel --window 1",
    };
    for (const char* line : cases) {
        // A fresh App per case, so nothing parsed from one line carries over to the next.
        CLI::App app;
        add_integration_commands(app);
        EXPECT_THROW(app.parse(line, false), CLI::ParseError) << line;
    }
}

}  // namespace
}  // namespace elutra::integration
