// The FID automatic road from end to end on the example GC-FID exports: the alkanes
// labelled by clicks in the real peak identification window (nearest-peak selection,
// the label dialog answered through the prompt hook), "Finished", then every sample
// integrated automatically; best-fit areas checked against the generator's truth.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QTest>

#include <regex>
#include <sstream>

#include "e2e_support.hpp"
#include "fid/window/fid_integration.hpp"

namespace elutra::e2e {
namespace {

using ::testing::UnorderedElementsAre;

// The alkanes the user labels: small even and large odd ones across the run.
const std::vector<std::string> labelled_alkanes = {"C22", "C25", "C27", "C29"};

TEST(FidRoad, LabelsByClicksThenIntegratesEverySampleAutomatically) {
    const ExampleData& data = ExampleData::get();
    const Truth truth = read_truth(data.folder(examples::gc_fid_folder));
    testing::TempFolder work;
    const fs::path folder = work / "gc fid";
    const std::vector<std::string> samples = {"GC_01", "GC_02", "GC_03"};
    copy_entries(data.folder(examples::gc_fid_folder), folder, {"GC_01.txt", "GC_02.txt", "GC_03.txt"});
    // The run takes the exports in the order the folder lists them, and the first one
    // is shown for labelling.
    const std::string shown = first_listed(folder, ".txt");
    const auto& shown_truth = truth.at(shown);

    // The label dialog answers with the alkane whose true apex is nearest to the time it
    // asks about, so a click that snapped to the wrong peak shows up as a wrong label.
    std::vector<std::string> prompts;
    fid::FidInteraction interaction;
    std::ostringstream console;
    interaction.out = &console;
    interaction.peak_id_prompts.ask_label = [&](QWidget*, const std::string& prompt) -> std::optional<std::string> {
        prompts.push_back(prompt);
        std::smatch time;
        if (!std::regex_search(prompt, time, std::regex(R"(x = ([0-9.]+)$)"))) {
            ADD_FAILURE() << "unexpected prompt " << prompt;
            return std::nullopt;
        }
        const double asked = std::stod(time[1]);
        std::string nearest;
        double distance = 1e9;
        for (const auto& [alkane, peak] : shown_truth) {
            if (std::abs(peak.retention_time - asked) < distance) {
                distance = std::abs(peak.retention_time - asked);
                nearest = alkane;
            }
        }
        return nearest;
    };
    interaction.peak_id_prompts.show_message = [](QWidget*, QMessageBox::Icon, const std::string& title,
                                                      const std::string& text) {
        ADD_FAILURE() << "message box \"" << title << "\": " << text;
    };
    bool window_seen = false;
    double minutes_per_pixel = 0.0;  // at the size the window took on this screen
    interaction.on_peak_id_window = [&](fid::FID_Peak_ID& window) {
        window_seen = true;
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.fig().window()));
        const figure::Axes& axes = window.fig().axes(0);
        const auto [left, right] = axes.xlim();
        minutes_per_pixel = (right - left) / (axes.to_pixel(right, 0.0).x() - axes.to_pixel(left, 0.0).x());
        click_peaks(window, shown_truth, labelled_alkanes);
        QTest::mouseClick(window.finished_button().widget(), Qt::LeftButton);
    };

    fid::FidIntegrationOptions options;
    options.folder_path = folder;
    options.settings.selection_method = model::SelectionMethod::nearest;
    {
        const Watchdog watchdog(120000);
        EXPECT_NO_THROW(fid::integration(options, interaction)) << console.str();
    }
    EXPECT_TRUE(window_seen);
    EXPECT_EQ(prompts.size(), labelled_alkanes.size());

    // The labels were taken near the true apexes of the shown sample, in labelling order:
    // a click lands within one pixel (0.03 to 0.06 min of the whole run, by the screen) and snaps
    // to the nearest local maximum of the raw trace.
    const fs::path output = folder / "Elutra output";
    const io::JsonDocument stored = io::read_json_file(output / "FID_output.json");
    const io::JsonValue& dictionary = stored["Integration Metadata"]["peak dictionary"];
    std::vector<std::string> labels;
    for (const auto& entry : dictionary.GetObject()) {
        labels.emplace_back(entry.name.GetString());
        EXPECT_NEAR(entry.value.GetDouble(), shown_truth.at(labels.back()).retention_time, minutes_per_pixel)
            << labels.back();
    }
    EXPECT_EQ(labels, labelled_alkanes);

    const io::CsvTable areas = read_results(output / "output_peak_areas.csv", "Lab ID");
    std::vector<std::string> columns = {"Lab ID"};
    columns.insert(columns.end(), labelled_alkanes.begin(), labelled_alkanes.end());
    EXPECT_EQ(areas.names(), columns);
    EXPECT_THAT(areas.find("Lab ID")->texts, UnorderedElementsAre("GC_01", "GC_02", "GC_03"));
    expect_areas_near_truth(areas, "Lab ID", truth, samples, labelled_alkanes, "FID");

    const io::CsvTable times = read_results(output / "output_retention_times.csv", "Lab ID");
    for (const auto& sample : samples) {
        const io::JsonValue& processed = stored["Samples"][sample.c_str()]["Processed Data"];
        for (const auto& alkane : labelled_alkanes) {
            // The table holds the stored best fit; the apex follows each run's own drift.
            EXPECT_EQ(cell(areas, "Lab ID", sample, alkane), processed[alkane.c_str()]["Peak Area - best fit"].GetDouble())
                << sample << " " << alkane;
            EXPECT_NEAR(cell(times, "Lab ID", sample, alkane), truth.at(sample).at(alkane).retention_time, 0.01)
                << sample << " " << alkane;
        }
        EXPECT_TRUE(fs::exists(output / "Figures" / (sample + ".png"))) << sample;
    }
}

}  // namespace
}  // namespace elutra::e2e
