// The Peak Integration page's method runs and re-integration: a method applied to a folder with
// the page's progress, log and a message at the end; Cancel between samples; a bad method file;
// a finished folder's samples opened again with their stored picks.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

#include <filesystem>
#include <set>

#include "../integration/driver_fixture.hpp"
#include "analysis_window_user.hpp"
#include "gui/peak_integration_page.hpp"
#include "gui/reintegration_dialog.hpp"
#include "io/csv_reader.hpp"
#include "io/data_paths.hpp"
#include "io/text_file.hpp"
#include "model/method.hpp"

namespace elutra::gui {
namespace {
namespace fs = std::filesystem;
using elutra::testing::AnalysisWindow;
using elutra::testing::ScriptedUser;
using elutra::testing::TempFolder;
using ::testing::HasSubstr;

// Returns the shared fixture's CSV text for one sample. With with_gdgt2 false the GDGT-2 peak is
// left out, and the first test expects the run to report it as not found.
std::string sample(double shift, bool with_gdgt2) { return integration::testing::gdgt2_sample_csv(shift, with_gdgt2); }

// Counts the data rows of the results table the run writes under Output_Elutra. Sample Name is
// read as a text column, so sample names are not parsed as numbers.
std::size_t result_rows(const fs::path& folder) {
    io::CsvReadOptions read;
    read.text_columns = {"Sample Name"};
    return io::read_csv(folder / "Output_Elutra" / "results_peak_area.csv", read).row_count;
}

class MethodRunPage : public ::testing::Test {
protected:
    // Points HOME and the data folder at a temporary home and saves the fixture's method to a
    // file. It also replaces every dialog the page would open: the method file and folder answers
    // are fixed paths, and messages go into told instead of being shown, so runs need no user.
    void SetUp() override {
        ::setenv("HOME", home.path().c_str(), 1);
        io::set_data_folder(home.path());
        model::save_method(integration::testing::gdgt2_method(), method_path);
        page = std::make_unique<PeakIntegrationPage>([] {});
        page->ask_method_file = [this] { return QString::fromStdString(method_path.string()); };
        page->ask_method_folder = [this] { return QString::fromStdString(samples.path().string()); };
        page->tell_user = [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
            told.push_back({icon, title, text});
        };
    }
    void TearDown() override {
        page.reset();
        io::set_data_folder({});
    }

    // Splits the whole log on newlines, so each entry is compared as a full line.
    [[nodiscard]] QStringList log_lines() const { return page->log->toPlainText().split('\n'); }
    [[nodiscard]] bool logged(const QString& line) const { return log_lines().contains(line); }

    struct Message {
        QMessageBox::Icon icon;
        QString title;
        QString text;
    };

    TempFolder home;
    TempFolder samples;
    TempFolder methods;
    // Declared after methods, because members are initialised in declaration order and this path
    // is built from that folder.
    const fs::path method_path = methods / "method.json";
    // Reset in TearDown before the data folder setting is cleared.
    std::unique_ptr<PeakIntegrationPage> page;
    std::vector<Message> told;
};

TEST_F(MethodRunPage, RunMethodShowsEverySampleInTheProgressAndLogAndTellsHowItEnded) {
    samples.write("S1.csv", sample(0.0, true));
    samples.write("S2.csv", sample(0.05, false));
    std::set<QString> progress_seen;
    bool controls_off = false;
    // The zero-interval timer fires whenever the event loop runs during the click. It samples the
    // progress text and whether Run is disabled while Cancel is enabled, so the test relies on the
    // run processing events as it works.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (!page->progress_bar->isHidden()) progress_seen.insert(page->progress_bar->format());
        // Once the switched controls are seen, later ticks after the run ends cannot clear the
        // flag.
        controls_off = controls_off || (!page->run_method_button->isEnabled() && page->cancel_button->isEnabled());
    });
    poll.start(0);
    page->run_method_button->click();
    poll.stop();

    EXPECT_TRUE(controls_off);
    EXPECT_TRUE(progress_seen.contains("Sample 1 of 2: S1"));
    EXPECT_TRUE(progress_seen.contains("Sample 2 of 2: S2"));
    EXPECT_TRUE(page->progress_bar->isHidden());
    EXPECT_TRUE(page->run_method_button->isEnabled());
    EXPECT_TRUE(logged("Sample 1 of 2: S1 saved"));
    EXPECT_TRUE(logged("Sample 2 of 2: S2 saved"));
    EXPECT_TRUE(logged("Not found in S2: GDGT-2."));
    // Two rows: S2 is still saved even though GDGT-2 is missing, and the message below reports it
    // as an empty cell.
    EXPECT_EQ(result_rows(samples.path()), 2U);
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0].icon, QMessageBox::Information);
    EXPECT_EQ(told[0].title, "Run method");
    EXPECT_THAT(told[0].text.toStdString(), HasSubstr("2 sample(s) integrated with the method."));
    EXPECT_THAT(told[0].text.toStdString(), HasSubstr("Not found (empty cells, never 0): S2: GDGT-2"));
    // The final message is also appended to the log after the "Method run finished. " prefix.
    EXPECT_TRUE(page->log->toPlainText().contains("Method run finished. " + told[0].text));
}

TEST_F(MethodRunPage, CancelStopsBeforeTheNextSampleAndARunAgainGoesOnFromThere) {
    for (const char* name : {"S1", "S2", "S3"}) samples.write(std::string(name) + ".csv", sample(0.0, true));
    // Cancel once S1 is saved: S1 keeps all its outputs, S2 (already analysed ahead) is not saved.
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        // Cancel is clicked once the bar shows sample 1 of 3 while Cancel is still enabled, which
        // limits clicks to the time the run is active.
        if (page->progress_bar->format().startsWith("Sample 1 of 3") && page->cancel_button->isEnabled()) {
            page->cancel_button->click();
        }
    });
    poll.start(0);
    page->run_method();
    poll.stop();
    // Only S1 reached the results table.
    EXPECT_EQ(result_rows(samples.path()), 1U);
    EXPECT_TRUE(fs::exists(samples / "Output_Elutra/Figures_Elutra/S1_isoGDGTs.png"));
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0].icon, QMessageBox::Warning);
    EXPECT_THAT(told[0].text.toStdString(), HasSubstr("stopped; the samples already finished stay saved"));
    // The warning text is also the last log line.
    EXPECT_EQ(log_lines().last(), told[0].text);
    EXPECT_TRUE(page->run_method_button->isEnabled());

    // A second run on the same folder adds S2 and S3, giving three rows. Its message counts only
    // the 2 samples integrated in this run, so S1 is not done again.
    page->run_method();
    EXPECT_EQ(result_rows(samples.path()), 3U);
    ASSERT_EQ(told.size(), 2U);
    EXPECT_THAT(told[1].text.toStdString(), HasSubstr("2 sample(s) integrated"));
}

TEST_F(MethodRunPage, ABadMethodFileIsReportedNamingTheFieldAndNothingIsWritten) {
    samples.write("S1.csv", sample(0.0, true));
    // The file looks like a valid method, but its groups field is a number. The error must name
    // that field.
    io::write_file_atomically(method_path, R"({"schema_version": 1, "mode": "HPLC", "groups": 5})");
    page->run_method();
    ASSERT_EQ(told.size(), 1U);
    EXPECT_EQ(told[0].icon, QMessageBox::Critical);
    EXPECT_THAT(told[0].text.toStdString(), HasSubstr("groups"));
    EXPECT_TRUE(log_lines().last().startsWith("The method run failed: "));
    // No output folder exists, so the method was rejected before anything was written.
    EXPECT_FALSE(fs::exists(samples / "Output_Elutra"));

    page->ask_method_file = [] { return QString(); };  // the file dialog cancelled
    page->run_method();
    // An empty path from the dialog ends quietly, with no new message.
    EXPECT_EQ(told.size(), 1U);
}

TEST_F(MethodRunPage, AFinishedFoldersSampleOpensWithItsStoredPicksAndIsSavedAgain) {
    samples.write("S1.csv", sample(0.0, true));
    samples.write("S2.csv", sample(0.05, true));
    page->run_method();
    ASSERT_EQ(told.size(), 1U);

    // Points the finished-folder question at the folder that was just run.
    page->ask_finished_folder = [this] { return QString::fromStdString(samples.path().string()); };
    page->reintegrate_button->click();
    // Re-integration opens a dialog held by the page, which lists the folder's samples in order.
    ASSERT_TRUE(page->reintegration_dialog);
    EXPECT_TRUE(logged("Re-integration with the settings of the folder's last method run: " +
                       QString::fromStdString(method_path.string())));
    QListWidget* list = page->reintegration_dialog->sample_list;
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), "S2");
    list->setCurrentRow(1);

    const fs::path results = samples / "Output_Elutra" / "results_peak_area.csv";
    // The table text is kept so it can be compared byte for byte after re-integration.
    const std::string table_before = io::read_text_file(results);
    // Enter at once: the stored picks, shown as the window opens, are saved again as they were.
    ScriptedUser user;
    // The scripted user finishes each analysis window at once, one per sample and trace pair.
    // opened() records them as "sample|trace" in the order they open.
    user.on("S2", "744", [](const AnalysisWindow& w) { w.finish(); });
    user.on("S2", "1302", [](const AnalysisWindow& w) { w.finish(); });
    // The click runs inside serve_during, so the scripted user can answer the windows it opens.
    user.serve_during([&] { page->reintegration_dialog->reintegrate_button->click(); }, 60000);
    EXPECT_THAT(user.opened(), ::testing::ElementsAre("S2|744", "S2|1302"));
    EXPECT_TRUE(logged("S2 integrated again; saved its row, record, figures and audit."));
    // Saving the unchanged stored picks must reproduce the results table exactly.
    EXPECT_EQ(io::read_text_file(results), table_before);

    // A folder that does not exist has no results table, so re-integration refuses it with a
    // message titled Re-integrate.
    page->ask_finished_folder = [this] { return QString::fromStdString((methods / "nothing").string()); };
    page->reintegrate();
    ASSERT_EQ(told.size(), 2U);
    EXPECT_EQ(told[1].title, "Re-integrate");
    EXPECT_TRUE(log_lines().last().startsWith("The folder cannot be re-integrated: There is no results table"));
}

}  // namespace
}  // namespace elutra::gui
