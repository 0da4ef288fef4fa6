// The desktop from end to end on the example data: the Agilent folder converted on the
// Data Conversion page, integrated in HPLC mode on the Peak Integration page (the
// reference sample by clicks on the real analysis windows, later samples automatically,
// retention times normalized on the 744 standard), a cancelled run resumed, and a
// General run; every area checked against the generator's truth.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "desktop_fixture.hpp"
#include "gui/data_conversion_page.hpp"
#include "io/text_file.hpp"
#include "model/method.hpp"

namespace elutra::e2e {
namespace {

using ::testing::Contains;
using ::testing::ElementsAre;
using ::testing::StartsWith;
using ::testing::UnorderedElementsAreArray;

const std::vector<std::string> three_samples = {"S01", "S02", "S03"};
// The compounds of the run: the standard, and four isoGDGTs on three traces, two of
// them sharing trace 1292.
const std::vector<std::string> hplc_compounds = {"Standard", "GDGT-0", "GDGT-1", "GDGT-4", "GDGT-4'"};

// Every area within 5 % of the truth, except GDGT-4': it elutes 0.8 min after GDGT-4,
// which is 15 to 25 times taller, and the asymmetric-least-squares baseline (p = 0.01)
// rises by about 6000 counts under and around that peak, so the small neighbour's fit
// comes out 3 to 5.2 % low (S01: 33013 against 34818). Without that rise the same fit
// gives +3.2 %, so the allowance is for the baseline method, checked within 8 %.
void expect_hplc_areas(const io::CsvTable& table, const Truth& truth, const std::string& road) {
    const std::vector<std::string> clear_of_neighbours(hplc_compounds.begin(), hplc_compounds.end() - 1);
    expect_areas_near_truth(table, "Sample Name", truth, three_samples, clear_of_neighbours, road);
    expect_areas_near_truth(table, "Sample Name", truth, three_samples, {"GDGT-4'"}, road, 0.08);
}

void accept_automatic(ScriptedUser& user, const std::string& sample) {
    for (const char* first_trace : {"744", "1302"}) {
        user.on(sample, first_trace, [](const AnalysisWindow& w) { w.finish(); });
    }
}

TEST_F(Desktop, ConvertsTheAgilentFolderToCsvFilesFromTheDataConversionPage) {
    const fs::path raw = work / "raw";
    copy_entries(data.folder(examples::agilent_raw_folder), raw, {"S01.D", "S02.D", "S03.D"});
    const fs::path converted = work / "converted csv";
    convert(raw, converted);

    const QString log = window.data_conversion_page->log->toPlainText();
    EXPECT_TRUE(log.startsWith("[1/3] S01.D")) << log.toStdString();  // the progress reaches the window
    EXPECT_TRUE(log.endsWith(QString::fromStdString("\nHPLC conversion exported 3 file(s) to " + converted.string() + ".")))
        << log.toStdString();
    for (const auto& sample : three_samples) {
        const fs::path file = converted / (sample + ".csv");
        ASSERT_TRUE(fs::exists(file)) << file;
        const io::CsvTable table = io::read_csv(file);
        EXPECT_THAT(table.names(), ElementsAre("RT (min)", "744.0", "1018.0", "1020.0", "1022.0", "1032.0", "1034.0", "1036.0",
                                               "1046.0", "1048.0", "1050.0", "1292.0", "1296.0", "1298.0", "1300.0", "1302.0"))
            << sample;
        EXPECT_GT(table.row_count, 1000U) << sample;
        // The same bytes the converter library writes for the examples' own CSV folder,
        // whose traces the example tests check against the true areas.
        EXPECT_EQ(io::read_text_file(file),
                  io::read_text_file(data.folder(examples::hplc_csv_folder) / (sample + ".csv")))
            << sample;
    }
    EXPECT_FALSE(fs::exists(converted / "S04.csv"));
}

TEST_F(Desktop, IntegratesTheConvertedFolderInHplcModeByClicksThenAutomatically) {
    const fs::path raw = work / "raw";
    copy_entries(data.folder(examples::agilent_raw_folder), raw, {"S01.D", "S02.D", "S03.D"});
    const fs::path converted = work / "converted";
    convert(raw, converted);

    gui::PeakIntegrationPage& page = integration_page("HPLC", converted);
    configure_hplc(page);
    ScriptedUser user;
    // Five pixels beside each peak at full view, as a first-time user clicks: every compound is still found.
    pick_by_hand(user, gdgt_truth, "S01", 5.0);
    accept_automatic(user, "S02");
    accept_automatic(user, "S03");
    run(page, user);

    EXPECT_THAT(user.opened(), ElementsAre("S01|744", "S01|1302", "S02|744", "S02|1302", "S03|744", "S03|1302"));
    const std::vector<std::string> lines = log_lines(page.log);
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), finished_lines("HPLC", converted));
    // What the driver prints reaches the window: the start, the introduction, each sample, the summary.
    const fs::path results = converted / "Output_Elutra" / "results_peak_area.csv";
    for (const std::string& line : {"HPLC integration started on " + converted.string() + ".",
                                   std::string("Sample 2 of 3: S02"),
                                   std::string("Run complete: 3 sample(s) integrated and saved in this run."),
                                   "Results file: " + results.string(),
                                   std::string("Every compound of these samples has an area or a \"No peak\" marker.")}) {
        EXPECT_THAT(lines, Contains(line));
    }
    EXPECT_THAT(lines, Contains(StartsWith("Welcome to Elutra.")));

    const fs::path output = converted / "Output_Elutra";
    const io::CsvTable table = read_results(output / "results_peak_area.csv", "Sample Name");
    EXPECT_THAT(table.names(), ElementsAre("Sample Name", "Standard", "GDGT-0", "GDGT-1", "GDGT-4", "GDGT-4'"));
    EXPECT_THAT(table.find("Sample Name")->texts, ElementsAre("S01", "S02", "S03"));
    expect_hplc_areas(table, gdgt_truth, "HPLC");
    for (const auto& sample : three_samples) {
        // The records hold the peaks on the time axis normalized on the standard: the
        // drifting runs line up with S01 (the drift reaches 0.14 min in S02).
        const io::JsonDocument record = io::read_json_file(output / "Individual Samples" / (sample + ".json"));
        for (const auto& compound : hplc_compounds) {
            const char* group = compound == "Standard" ? "Reference" : "isoGDGTs";
            EXPECT_NEAR(record[group][compound.c_str()]["Retention Time"][0].GetDouble(),
                        corrected_time(gdgt_truth, sample, compound), 0.03)
                << sample << " " << compound;
        }
        for (const char* group : {"Reference", "isoGDGTs"}) {
            EXPECT_TRUE(fs::exists(output / "Figures_Elutra" / (sample + "_" + group + ".png"))) << sample << group;
        }
    }

    // The finished run saves as a method: S01's picks, with the run's alignment on the standard.
    ASSERT_TRUE(page.save_method_button->isEnabled());
    const fs::path method_file = work / "method.json";
    page.save_method_to(method_file);
    const model::Method method = model::load_method(method_file);
    ASSERT_TRUE(method.normalization.has_value());
    EXPECT_EQ(method.normalization->reference_trace, "744");
    std::vector<std::string> picked;
    for (const model::MethodCompound& compound : method.compounds) {
        picked.push_back(compound.name);
        EXPECT_NEAR(compound.rt, corrected_time(gdgt_truth, "S01", compound.name), 0.03) << compound.name;
    }
    EXPECT_THAT(picked, UnorderedElementsAreArray(hplc_compounds));
    EXPECT_THAT(log_lines(page.log), Contains(StartsWith("Method saved: " + method_file.string())));
}

TEST_F(Desktop, ARunCancelledInTheSecondSampleResumesWithTheRemainingSamples) {
    const fs::path folder = work / "hplc";
    copy_entries(data.folder(examples::hplc_csv_folder), folder, {"S01.csv", "S02.csv", "S03.csv"});
    gui::PeakIntegrationPage& page = integration_page("HPLC", folder);
    configure_hplc(page);

    ScriptedUser first;
    pick_by_hand(first, gdgt_truth, "S01");
    first.on("S02", "744", [](const AnalysisWindow& w) { w.finish(); });
    first.on("S02", "1302", [](const AnalysisWindow& w) { w.close(); });
    run(page, first);

    EXPECT_THAT(first.opened(), ElementsAre("S01|744", "S01|1302", "S02|744", "S02|1302"));
    EXPECT_EQ(log_lines(page.log).back(),
              "Peak integration was cancelled before completion: The analysis window of S02 was closed before Enter.");
    EXPECT_THAT(log_lines(page.log), Contains("Run stopped: 1 sample(s) integrated and saved in this run."));
    const fs::path output = folder / "Output_Elutra";
    EXPECT_THAT(read_results(output / "results_peak_area.csv", "Sample Name").find("Sample Name")->texts,
                ElementsAre("S01"));
    EXPECT_TRUE(fs::exists(output / "Figures_Elutra" / "S02_Reference.png"));
    EXPECT_FALSE(fs::exists(output / "Figures_Elutra" / "S02_isoGDGTs.png"));
    EXPECT_FALSE(fs::exists(output / "Individual Samples" / "S02.json"));

    // The rerun skips S01; S02 opens pre-picked from the peaks stored for S01, and the user only confirms.
    ScriptedUser second;
    accept_automatic(second, "S02");
    accept_automatic(second, "S03");
    run(page, second);

    EXPECT_THAT(second.opened(), ElementsAre("S02|744", "S02|1302", "S03|744", "S03|1302"));
    const std::vector<std::string> lines = log_lines(page.log);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), finished_lines("HPLC", folder));
    EXPECT_THAT(lines, Contains("Resuming: S02 opens with the peaks picked in S01, the last sample saved."));
    const io::CsvTable table = read_results(output / "results_peak_area.csv", "Sample Name");
    EXPECT_THAT(table.find("Sample Name")->texts, ElementsAre("S01", "S02", "S03"));
    expect_hplc_areas(table, gdgt_truth, "HPLC resumed");

    // A third run has nothing left to do, and says so instead of "finished".
    ScriptedUser third;
    run(page, third);
    EXPECT_TRUE(third.opened().empty());
    EXPECT_EQ(log_lines(page.log).back(),
              "HPLC integration: nothing left to do, every sample of this folder is already saved.");
}

TEST_F(Desktop, IntegratesTheGeneralFolderWithItsCompoundsByClicksThenAutomatically) {
    const fs::path folder = work / "general";
    copy_entries(data.folder(examples::general_csv_folder), folder, {"run_01.csv", "run_02.csv", "run_03.csv"});
    const Truth truth = read_truth(data.folder(examples::general_csv_folder));
    // The compounds in elution order, as the user names them.
    std::vector<std::pair<double, std::string>> by_time;
    for (const auto& [compound, peak] : truth.at("run_01")) {
        by_time.emplace_back(peak.retention_time, compound);
    }
    std::sort(by_time.begin(), by_time.end());
    std::vector<std::string> compounds;
    for (const auto& entry : by_time) {
        compounds.push_back(entry.second);
    }

    gui::PeakIntegrationPage& page = integration_page("General", folder);
    page.current_config.general_compounds = compounds;
    page.current_config.general_window = {io::Number::integral(2), io::Number::integral(10)};
    page._refresh_summary();

    ScriptedUser user;
    user.on("run_01", "Signal", [&by_time](const AnalysisWindow& w) {
        for (const auto& [time, compound] : by_time) {
            w.click("Signal", time);
        }
        w.finish();
    });
    for (const char* sample : {"run_02", "run_03"}) {
        user.on(sample, "Signal", [](const AnalysisWindow& w) { w.finish(); });
    }
    run(page, user);

    EXPECT_THAT(user.opened(), ElementsAre("run_01|Signal", "run_02|Signal", "run_03|Signal"));
    const std::vector<std::string> lines = log_lines(page.log);
    ASSERT_GE(lines.size(), 3U);
    EXPECT_EQ(std::vector<std::string>(lines.end() - 3, lines.end()), finished_lines("General", folder));
    const fs::path output = folder / "Output_Elutra";
    const io::CsvTable table = read_results(output / "results_peak_area.csv", "Sample Name");
    std::vector<std::string> columns = {"Sample Name"};
    columns.insert(columns.end(), compounds.begin(), compounds.end());
    EXPECT_EQ(table.names(), columns);
    const std::vector<std::string> samples = {"run_01", "run_02", "run_03"};
    expect_areas_near_truth(table, "Sample Name", truth, samples, compounds, "General");
    for (const auto& sample : samples) {
        EXPECT_TRUE(fs::exists(output / "Figures_Elutra" / (sample + "_Compounds.png"))) << sample;
    }
}

}  // namespace
}  // namespace elutra::e2e
