/*
 * Tests the FID integration driver end to end: exports are written into a temporary folder, the
 * driver runs with scripted callbacks in place of the user, and the JSON results, CSV tables,
 * figures and console text are checked afterwards. DriverFixture holds the shared state: the
 * export folder, the scripted answers and clicks, and the records of windows, messages and
 * progress that its callbacks fill in. Smaller tests cover sample-name ordering, cluster labels
 * and membership, the settings check and the manual path with stored labels.
 */
#include "fid/window/fid_integration.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "fid/rounding.hpp"

#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <sstream>

#include "fid/window/chromatogram_plots.hpp"
#include "fid/import_data.hpp"
#include "fid/result_files.hpp"
#include "io/data_paths.hpp"
#include "io/error.hpp"
#include "numeric/random.hpp"
#include "io/text_file.hpp"
#include "workflow_support.hpp"

namespace elutra::fid {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

// A folder of exports and a scripted user who labels the three peaks and presses "Finished".
struct DriverFixture {
    DriverFixture() {
        numeric::seed_random_generator(5);  // area ensembles are drawn at random
        // Adds three exports, run1 to run3, with scales 1.1, 1.2 and 1.3.
        for (int i = 1; i <= 3; ++i) add_export("run" + std::to_string(i), 1.0 + 0.1 * i);
        interaction.out = &out;
        // Cycles through answers by the running count asked, so three clicks are labelled C20, C22
        // and C24 in turn. An empty answers list gives no label.
        interaction.peak_id_prompts.ask_label = [this](QWidget*, const std::string&) -> std::optional<std::string> {
            return answers.empty() ? std::nullopt : std::optional(answers[asked++ % answers.size()]);
        };
        // Only each message's title is kept, which is what the no-label test compares.
        interaction.peak_id_prompts.show_message = [this](QWidget*, QMessageBox::Icon, const std::string& title,
                                                          const std::string&) { messages.push_back(title); };
        interaction.on_sample = [this](std::size_t number, std::size_t count, const std::string& sample) {
            progress.push_back(std::to_string(number) + "/" + std::to_string(count) + " " + sample);
        };
        // When the identification window opens, this records its title and the first axis's left x
        // limit, clicks at each time in clicks, and presses Finished if finish is set. If the
        // window then has no result, the figure is closed, which the driver treats as a cancel.
        interaction.on_peak_id_window = [this](FID_Peak_ID& window) {
            ++windows_opened;
            window_title = window.fig().window()->windowTitle().toStdString();
            labelled_sample_first_time = window.fig().axes(0).xlim().first;
            for (const double t : clicks) {
                window.on_click(figure::MouseEvent{.axes = 0, .x = t, .y = 10.0});
            }
            if (finish) QTest::mouseClick(window.finished_button().widget(), Qt::LeftButton);
            if (!window.result()) window.fig().close();
        };
        options.folder_path = folder;
    }
    void add_export(const std::string& name, double scale) {
        // The first argument is the name length plus ten times the scale, converted to an integer:
        // run1 at 1.1 gives 4 + 11 = 15.
        testing::write_export(folder / (name + ".txt"), testing::three_peak_trace(static_cast<std::uint64_t>(name.size() + scale * 10), scale));
    }
    void run() {
        testing::WindowWatchdog watchdog;
        integration(options, interaction);
        EXPECT_FALSE(watchdog.fired);
    }
    // Dereferencing assumes a results file exists under output.
    RunData stored() const { return *load_json(output); }

    QTemporaryDir dir;
    fs::path folder{dir.path().toStdString()};
    // Results go into a subfolder of the exports folder itself.
    fs::path output = folder / "Elutra output";
    std::vector<std::string> answers{"C20", "C22", "C24"};
    std::vector<double> clicks{2.01, 2.99, 4.02};
    bool finish = true;
    std::size_t asked = 0;
    int windows_opened = 0;
    double labelled_sample_first_time = 0.0;
    std::string window_title;
    std::vector<std::string> messages;
    std::vector<std::string> progress;
    std::ostringstream out;
    FidInteraction interaction;
    FidIntegrationOptions options;
};

TEST(FidIntegrationDriver, IntegratesEveryExportAndWritesFilesAfterEachSample) {
    DriverFixture f;
    f.run();
    // Three samples open only one window. The labels chosen on the first sample are applied to the
    // others, as the per-record keys below show.
    EXPECT_EQ(f.windows_opened, 1);
    EXPECT_THAT(f.window_title, ::testing::StartsWith("Peak Identification: run"));  // the first new sample
    EXPECT_THAT(f.out.str(), HasSubstr("Click the location of peaks and enter the chain length of interest (e.g., C22).\n"
                                       "Press Shift+Delete or Shift+Backspace to remove the last peak.\n"
                                       "Press 'Finished' once satisfied.\n"));
    EXPECT_THAT(f.progress, ::testing::ElementsAre("1/3 run1", "2/3 run2", "3/3 run3"));
    EXPECT_THAT(f.out.str(), HasSubstr("Run complete: 3 sample(s) integrated and saved.\n"
                                       "Results file: " + (f.output / "FID_output.json").string() + "\n"
                                       "Result tables: " + (f.output / "output_peak_areas.csv").string() + ", " +
                                       (f.output / "output_retention_times.csv").string() + "\n"
                                       "Figures folder: " + (f.output / "Figures").string() + "\n"));
    // Each progress line starts with a carriage return so it redraws over the previous one. At 1
    // of 3 the bar shows 33% with 6 of 20 marks.
    EXPECT_THAT(f.out.str(), HasSubstr("\rIntegrating samples: 100%|####################| 3/3 sample"));
    EXPECT_THAT(f.out.str(), HasSubstr("\rIntegrating samples:  33%|######              | 1/3 sample"));

    const RunData stored = f.stored();
    ASSERT_EQ(stored.samples.size(), 3u);
    ASSERT_TRUE(stored.integration_metadata);
    EXPECT_EQ(stored.integration_metadata->labels, (std::vector<std::string>{"C20", "C22", "C24"}));
    EXPECT_EQ(stored.integration_metadata->time_column, "Time (min)");
    EXPECT_EQ(stored.integration_metadata->signal_column, "Value (pA)");
    for (const auto& [name, record] : stored.samples) {
        ASSERT_TRUE(record.processed_data) << name;
        EXPECT_EQ(record.processed_data->keys(), (std::vector<std::string>{"C20", "C22", "C24"}));
        const auto& c22 = std::get<PeakResult>(record.processed_data->at("C22"));
        EXPECT_NEAR(c22.retention_time, 3.0, 0.01);
        // Rounding a value again to 6 significant digits returns it unchanged only if it was
        // stored already rounded.
        EXPECT_EQ(c22.median_area, round_significant(c22.median_area, 6)) << "stored with 6 significant digits";
        EXPECT_TRUE(fs::exists(f.output / "Figures" / (name + ".png"))) << name;
    }
    // Raw data rounded to 4 decimals, areas growing with each export's scale.
    const std::string areas = io::read_text_file(f.output / "output_peak_areas.csv");
    EXPECT_THAT(areas, ::testing::StartsWith("Lab ID,C20,C22,C24\n"));
    // Four newlines means one header plus three sample rows.
    EXPECT_EQ(std::count(areas.begin(), areas.end(), '\n'), 4);
    const std::string times = io::read_text_file(f.output / "output_retention_times.csv");
    for (const char* name : {"\nrun1,", "\nrun2,", "\nrun3,"}) EXPECT_THAT(times, HasSubstr(name));
}

TEST(FidIntegrationDriver, RerunTakesOnlyNewExportsAndKeepsTheFirstMetadata) {
    DriverFixture f;
    f.run();
    const std::string first_file = io::read_text_file(f.output / "FID_output.json");
    const IntegrationMetadata first_meta = *f.stored().integration_metadata;

    // Clears the captured text so only the second run's output is checked.
    f.out.str("");
    f.run();  // nothing new: no window, no file touched, and the user is told
    EXPECT_EQ(f.windows_opened, 1);
    // Identical bytes show the results file was not rewritten.
    EXPECT_EQ(io::read_text_file(f.output / "FID_output.json"), first_file);
    EXPECT_THAT(f.out.str(), ::testing::Not(HasSubstr("Integrating samples")));
    EXPECT_THAT(f.out.str(), HasSubstr("Nothing left to do: every export in "));

    f.add_export("run4", 2.0);
    f.answers = {"X20", "X22", "X24"};  // this run's labels differ
    f.run();
    EXPECT_EQ(f.windows_opened, 2);
    EXPECT_THAT(f.out.str(), HasSubstr("1/1 sample"));
    const RunData stored = f.stored();
    EXPECT_EQ(stored.samples.size(), 4u);
    // The first run's metadata is kept even though run4 was labelled X20 to X24.
    EXPECT_EQ(*stored.integration_metadata, first_meta);
    EXPECT_EQ(stored.samples.at("run4").processed_data->keys(), (std::vector<std::string>{"X20", "X22", "X24"}));
    EXPECT_EQ(stored.samples.at("run1").processed_data->keys(), (std::vector<std::string>{"C20", "C22", "C24"}));
    // Both label sets get columns; each sample fills only its own.
    const std::string times = io::read_text_file(f.output / "output_retention_times.csv");
    EXPECT_THAT(times, ::testing::StartsWith("Lab ID,C20,C22,C24,X20,X22,X24\n"));
    // run4 leaves the three C columns empty, so three empty cells follow its name before its X
    // values.
    EXPECT_THAT(times, HasSubstr("\nrun4,,,,"));
}

TEST(FidIntegrationDriver, ClosingTheWindowCancelsAndNoLabelFailsBeforeAnythingIsSaved) {
    {
        DriverFixture f;
        // Without Finished, the window callback closes the figure, and the driver throws Cancelled
        // before writing any file.
        f.finish = false;
        bool cancelled = false;
        try {
            f.run();
        } catch (const Cancelled& c) {
            cancelled = true;
            EXPECT_EQ(c.reason(), "Integration cancelled: window closed without pressing 'Finish'.");
        }
        EXPECT_TRUE(cancelled);
        EXPECT_FALSE(fs::exists(f.output / "FID_output.json"));
    }
    {
        // Finished with no label asks for one; closing the window then cancels.
        DriverFixture f;
        // No clicks means no labels. Pressing Finished shows the "No peaks labelled" message, and
        // the callback then closes the window.
        f.clicks.clear();
        EXPECT_THROW(f.run(), Cancelled);
        EXPECT_EQ(f.messages, std::vector<std::string>{"No peaks labelled"});
        EXPECT_FALSE(fs::exists(f.output / "FID_output.json"));
    }
}

TEST(FidIntegrationDriver, SamplesGoInNameOrderEverywhere) {
    DriverFixture f;
    // Written out of order, with a name whose number needs more digits.
    f.add_export("run10", 1.5);
    f.run();
    EXPECT_EQ(f.window_title, "Peak Identification: run1");
    EXPECT_THAT(f.progress, ::testing::ElementsAre("1/4 run1", "2/4 run2", "3/4 run3", "4/4 run10"));
    // run10 sorts after run3 because the digits compare as numbers.
    EXPECT_EQ(f.stored().samples.keys(), (std::vector<std::string>{"run1", "run2", "run3", "run10"}));
    const std::string areas = io::read_text_file(f.output / "output_peak_areas.csv");
    EXPECT_LT(areas.find("\nrun1,"), areas.find("\nrun2,"));
    EXPECT_LT(areas.find("\nrun3,"), areas.find("\nrun10,"));
}

TEST(FidSampleOrder, NumbersInNamesCompareAsNumbers) {
    // Each pair must be strictly ordered in both directions. Leading zeros do not change numeric
    // order (S02 before S10), a bare prefix comes first (run before run1), and uppercase B sorts
    // before lowercase a, so letters are not folded to one case.
    const std::vector<std::pair<std::string, std::string>> ordered{
        {"01", "02"}, {"02", "05"}, {"S2", "S10"}, {"S02", "S10"}, {"a", "b"}, {"run", "run1"}, {"B1", "a1"}};
    for (const auto& [before, after] : ordered) {
        EXPECT_TRUE(sample_name_before(before, after)) << before << " < " << after;
        EXPECT_FALSE(sample_name_before(after, before)) << after << " < " << before;
    }
    // Equal names are not before each other, so the comparison is strict.
    EXPECT_FALSE(sample_name_before("S1", "S1"));
}

TEST(FidIntegrationDriver, StoredLabelsForManualRuns) {
    QTemporaryDir data;
    const fs::path data_folder(data.path().toStdString());
    // Points the stored-labels lookup at an empty folder, so the first run fails for want of
    // peak_labels.json.
    io::set_data_folder(data_folder);
    DriverFixture f;
    f.options.peak_labels = true;
    f.options.manual_peak_integration = true;
    try {
        f.run();
        FAIL() << "expected FileNotFound";
    } catch (const FileNotFound& e) {
        EXPECT_EQ(std::string(e.what()), "Expected peak_labels.json in " + (data_folder / "peak_labels.json").string());
    }
    EXPECT_FALSE(fs::exists(f.output)) << "nothing imported";

    // Stores one label, C22, with x limits 2.5 to 3.5. These become the run's metadata below.
    save_peak_labels({std::vector<std::string>{"C22"}, std::vector<io::Number>{2.5, 3.5}}, data_folder / "peak_labels.json");
    int manual_windows = 0;
    // Called once per sample, three times here. It clicks at 3.0 inside the stored limits and
    // finishes.
    f.interaction.on_manual_window = [&](ManualPeakIntegrator& window) {
        ++manual_windows;
        EXPECT_EQ(window.labels(), std::vector<std::string>{"C22"});
        window.onclick(figure::MouseEvent{.axes = 0, .x = 3.0, .y = 10.0});
        window.finish();
    };
    f.run();
    // Resets the global data folder so later tests do not read this one.
    io::set_data_folder({});
    EXPECT_EQ(f.windows_opened, 0);
    EXPECT_EQ(manual_windows, 3);
    EXPECT_THAT(f.out.str(), HasSubstr("Using stored peak labels for manual integration.\n"));
    const RunData stored = f.stored();
    EXPECT_EQ(stored.integration_metadata->labels, std::vector<std::string>{"C22"});
    EXPECT_EQ(stored.integration_metadata->x_limits, std::pair(2.5, 3.5));
    EXPECT_TRUE(stored.integration_metadata->retention_times.empty());
    // Manual records have no best-fit area: the areas table stays empty. The times table holds the
    // clicked time of every fitted peak; a fit can fail now and then, as the area ensemble is drawn at
    // random, and is then reported and left empty.
    const std::string areas = io::read_text_file(f.output / "output_peak_areas.csv");
    // Every comma after the header must be followed directly by a newline. With a single label,
    // each row then ends in an empty area cell.
    for (std::size_t at = areas.find(",", areas.find('\n')); at != std::string::npos; at = areas.find(',', at + 1)) {
        EXPECT_EQ(areas[at + 1], '\n') << areas;
    }
    const std::string times = io::read_text_file(f.output / "output_retention_times.csv");
    std::size_t fitted = 0;
    std::size_t failed = 0;
    // Counts rows whose C22 time is the clicked 3.0.
    for (std::size_t at = times.find(",3.0\n"); at != std::string::npos; at = times.find(",3.0\n", at + 1)) ++fitted;
    const std::string said = f.out.str();
    for (std::size_t at = said.find("[Manual Warning] Failed to fit C22"); at != std::string::npos;
         at = said.find("[Manual Warning] Failed to fit C22", at + 1)) {
        ++failed;
    }
    // Each of the three samples is either fitted or reported as failed, and at least one must fit.
    EXPECT_EQ(fitted + failed, 3u) << times << said;
    EXPECT_GE(fitted, 1u) << said;
}

// Settings out of range stop the run before anything is read or written, naming the setting.
TEST(FidIntegrationDriver, RefusesSettingsOutOfRange) {
    DriverFixture f;
    // Resetting the settings leaves only peak_prominence out of range for the second check.
    f.options.settings.smoothing_window = 0;
    EXPECT_THAT([&] { f.run(); }, ::testing::ThrowsMessage<ValueError>(HasSubstr("smoothing_window")));
    f.options.settings = {};
    f.options.settings.peak_prominence = -1.0;
    EXPECT_THAT([&] { f.run(); }, ::testing::ThrowsMessage<ValueError>(HasSubstr("peak_prominence")));
    // The output folder is never created.
    EXPECT_FALSE(fs::exists(f.output));
}

TEST(FidClusters, LabelsInFirstAppearanceOrderAndMembership) {
    Categorization categorized;
    for (const auto& [name, label] : {std::pair("a", "B"), {"b", "A"}, {"c", "B"}, {"d", "2"}}) {
        categorized.insert_or_assign(name, label);
    }
    // Labels come in first-appearance order, not sorted, and B appears only once although two
    // samples carry it.
    EXPECT_EQ(get_cluster_labels(categorized), (std::vector<std::string>{"B", "A", "2"}));
    RunData run;
    SampleRecord in_b, in_2, none;
    // Cluster entries hold raw JSON text. "\"B\"" is the string B and 2 is a bare number, yet each
    // matches its label given as plain text.
    in_b.other_entries.insert_or_assign("cluster", "\"B\"");
    in_2.other_entries.insert_or_assign("cluster", "2");
    run.samples.insert_or_assign("x", in_b);
    run.samples.insert_or_assign("y", in_2);
    run.samples.insert_or_assign("z", none);
    EXPECT_EQ(samples_in_cluster(run, "B").samples.keys(), std::vector<std::string>{"x"});
    EXPECT_EQ(samples_in_cluster(run, "2").samples.keys(), std::vector<std::string>{"y"});
    // A label with no members yields an empty run.
    EXPECT_TRUE(samples_in_cluster(run, "A").samples.empty());
}

TEST(FidIntegrationDriver, CategorizedRunsIntegrateClusterMembersOnly) {
    DriverFixture f;
    // One click and one label keep the first run short.
    f.clicks = {2.01};
    f.answers = {"C20"};
    f.run();  // the first run stores run1..run3
    // A stored sample marked with a cluster and without results is taken up by the clustered path.
    RunData stored = f.stored();
    SampleRecord& run2 = stored.samples.at("run2");
    run2.processed_data.reset();
    run2.other_entries.insert_or_assign("cluster", "\"B\"");
    save_json(stored, f.output);
    f.add_export("run4", 1.5);
    Categorization categorized;
    categorized.insert_or_assign("run2", "B");
    categorized.insert_or_assign("run4", "A");
    // run4 is categorized into A but has no stored record, while run2 is a stored member of B.
    f.options.categorized = categorized;
    f.out.str("");
    f.run();
    EXPECT_THAT(f.out.str(), ::testing::StartsWith("Pre-categorized data.\n"));
    EXPECT_EQ(f.windows_opened, 2) << "cluster B opens the window on run2; cluster A has no member";
    const RunData after = f.stored();
    EXPECT_TRUE(after.samples.at("run2").processed_data);
    EXPECT_EQ(after.samples.at("run2").other_entries.at("cluster"), "\"B\"");
    EXPECT_FALSE(after.samples.contains("run4")) << "run4 is in no cluster";

    // Cluster A has no member among the stored samples, so plotting it throws ValueError.
    figure::Figure overview = plot_chromatogram_cluster(after, "B");
    EXPECT_EQ(overview.axes(0).title(), "Cluster B");
    EXPECT_THROW((void)plot_chromatogram_cluster(after, "A"), ValueError);
    figure::Figure single = plot_chromatogram(after, "run1");
    // A single-sample plot labels its x axis with the stored time column name.
    EXPECT_EQ(single.axes(0).xlabel(), "Time (min)");
    EXPECT_EQ(single.axes(0).title(), "run1");
}

}  // namespace
}  // namespace elutra::fid
