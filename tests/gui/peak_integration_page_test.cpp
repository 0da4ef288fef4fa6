/*
 * Tests the Peak Integration page's workflow around a run. It checks that the mode combo,
 * configuration dialog and summary stay in step, and that a run's output, progress and outcome
 * reach the log and the controls. It also checks how cancellation and failures are reported. The
 * fixture gives each test a temporary root with a redirected data folder and HOME, a samples
 * folder holding one CSV, and a fresh page. Most tests replace the page's run_integration and
 * run_dialog hooks with lambdas and call _run_workflow directly, checking state as soon as it
 * returns. colour_of_line reads back the foreground colour the log used for a line.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTextBlock>
#include <QTimer>
#include <filesystem>
#include <iostream>
#include <unistd.h>

#include "gui/peak_integration_page.hpp"
#include "io/data_paths.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"

namespace elutra::gui {
namespace {
namespace fs = std::filesystem;

class IntegrationPage : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("elutra_page_" + std::to_string(::getpid()));
        fs::create_directories(root / "data");
        fs::create_directories(root / "home");
        fs::create_directories(root / "samples");
        io::set_data_folder(root / "data");
        ::setenv("HOME", (root / "home").c_str(), 1);
        // Gives the samples folder a single sample file with a header and one data row.
        io::write_file_atomically(root / "samples" / "S1.csv", "RT (min),744.0\n1,2\n");
        page = std::make_unique<PeakIntegrationPage>([] {});
    }
    void TearDown() override {
        page.reset();
        io::set_data_folder({});
        fs::remove_all(root);
    }
    QStringList log_lines() const { return page->log->toPlainText().split('\n'); }
    fs::path root;
    std::unique_ptr<PeakIntegrationPage> page;
};

// Changing the combo updates current_config.mode and the summary at once. open_configuration hands
// the dialog hook the current configuration, and its changes are kept only when the hook returns
// true. A false return keeps the earlier input folder and makes open_configuration return false.
TEST_F(IntegrationPage, ModeComboDrivesTheConfigurationAndTheDialog) {
    EXPECT_EQ(page->mode_combo->currentText(), "HPLC");
    EXPECT_TRUE(page->summary->toPlainText().startsWith("Mode: HPLC\nInput folder: Not set"));
    page->mode_combo->setCurrentText("General");
    EXPECT_EQ(page->current_config.mode, model::Mode::general);
    EXPECT_TRUE(page->summary->toPlainText().startsWith("Mode: General"));

    // Starts at hplc, so the check below proves the dialog saw general.
    model::Mode mode_seen = model::Mode::hplc;
    page->run_dialog = [&](IntegrationConfiguration& config) {
        mode_seen = config.mode;
        config.input_folder = (root / "samples").string();
        return true;
    };
    EXPECT_TRUE(page->open_configuration());
    EXPECT_EQ(mode_seen, model::Mode::general);
    EXPECT_EQ(log_lines().last(), "General configuration updated.");
    EXPECT_EQ(page->current_config.input_folder, (root / "samples").string());

    page->run_dialog = [](IntegrationConfiguration& config) {
        config.input_folder = "/elsewhere";
        return false;
    };
    EXPECT_FALSE(page->open_configuration());
    EXPECT_EQ(page->current_config.input_folder, (root / "samples").string());
}

// The colour a log line was written in; the default for plain information.
QColor colour_of_line(const QPlainTextEdit* log, const QString& text) {
    // Walks the log block by block; the first block with exactly this text wins, and the format of
    // its first fragment gives the colour. A line without an explicit foreground yields an invalid
    // QColor, which the tests read as the plain information level.
    for (QTextBlock block = log->document()->begin(); block.isValid(); block = block.next()) {
        if (block.text() == text) {
            const QTextCharFormat format = block.begin().fragment().charFormat();
            return format.hasProperty(QTextFormat::ForegroundBrush) ? format.foreground().color() : QColor();
        }
    }
    // A missing line fails the test but still returns an invalid colour, so the caller's checks
    // keep running.
    ADD_FAILURE() << "no log line " << text.toStdString();
    return {};
}

TEST_F(IntegrationPage, FinishedRunLogsStartMessagesResultsAndFigures) {
    page->current_config.input_folder = (root / "samples").string();
    bool controls_disabled_during_run = false;
    // The fake run records whether Run, Configure and the mode combo are disabled while Cancel is
    // enabled as the run starts. It then sends one message, changes the configuration and returns
    // a result pointing at output paths.
    page->run_integration = [&](IntegrationConfiguration& config, const RunCallbacks& callbacks) {
        controls_disabled_during_run = !page->run_button->isEnabled() && !page->configure_button->isEnabled() &&
                                       !page->mode_combo->isEnabled() && page->cancel_button->isEnabled();
        callbacks.message("Processing sample S1");
        config.gdgt_meta_set.window[0] = {12.0, 28.0};  // a run that changed the configuration
        integration::HplcIntegrationResult result;
        result.results_file_path = root / "samples" / "Output_Elutra" / "results_peak_area.csv";
        result.figures_folder = root / "samples" / "Output_Elutra" / "Figures_Elutra";
        result.report.sample_count = 1;
        result.report.samples = {{"S1", {}}};
        return std::optional(result);
    };
    page->_run_workflow();
    EXPECT_TRUE(controls_disabled_during_run);
    EXPECT_TRUE(page->run_button->isEnabled());
    // Cancel is enabled only while a run is active.
    EXPECT_FALSE(page->cancel_button->isEnabled());
    const QString output = QString::fromStdString((root / "samples" / "Output_Elutra").string());
    // The log must be exactly: the start line naming the folder, the run's message, the finish
    // line, then the results and figures paths.
    EXPECT_EQ(log_lines(), (QStringList{"HPLC integration started on " + QString::fromStdString((root / "samples").string()) + ".",
                                        "Processing sample S1", "HPLC integration finished.",
                                        "Results: " + output + "/results_peak_area.csv",
                                        "Figures: " + output + "/Figures_Elutra"}));
}

// Anything the run writes to cout or cerr during _run_workflow becomes a log line, including a
// final line with no line break; output after the run returns does not. Lines starting with
// Warning get the warning colour whether they were printed or sent through callbacks.message. cerr
// lines get a different error colour, and plain information keeps the default.
TEST_F(IntegrationPage, EverythingARunPrintsReachesTheLogWithItsLevel) {
    page->current_config.input_folder = (root / "samples").string();
    page->run_integration = [](IntegrationConfiguration&, const RunCallbacks& callbacks) {
        std::cout << "Reading data..." << std::endl;
        std::cout << "Warning: No peaks found for trace 744\n";
        std::cerr << "Could not read S2.csv: a decimal comma\n";
        callbacks.message("Warning: Fewer peaks found than expected for trace 1302");
        std::cout << "a last line without its line break";
        return std::optional<integration::HplcIntegrationResult>();
    };
    page->_run_workflow();
    // Printed after the run to prove console capture has ended.
    std::cout << "printed after the run\n" << std::flush;

    const QStringList lines = log_lines();
    EXPECT_TRUE(lines.contains("Reading data..."));
    EXPECT_TRUE(lines.contains("a last line without its line break"));
    EXPECT_FALSE(lines.contains("printed after the run"));
    const QColor info = colour_of_line(page->log, "Reading data...");
    const QColor warning = colour_of_line(page->log, "Warning: No peaks found for trace 744");
    const QColor error = colour_of_line(page->log, "Could not read S2.csv: a decimal comma");
    EXPECT_FALSE(info.isValid());
    EXPECT_TRUE(warning.isValid());
    EXPECT_TRUE(error.isValid());
    EXPECT_NE(warning, error);
    EXPECT_EQ(colour_of_line(page->log, "Warning: Fewer peaks found than expected for trace 1302"), warning);
}

// The first progress call sets the bar text to sample 2 of 5, group 1 of 2. The maximum of 10 is 5
// samples times 2 groups, and the value of 2 is the steps finished before this one: (2 − 1) × 2 +
// (1 − 1) = 2.
TEST_F(IntegrationPage, ProgressShowsSampleAndGroupAndCancelStopsTheRun) {
    page->current_config.input_folder = (root / "samples").string();
    QString shown;
    bool bar_visible = false;
    bool window_closed = false;
    page->run_integration = [&](IntegrationConfiguration&, const RunCallbacks& callbacks)
        -> std::optional<integration::HplcIntegrationResult> {
        callbacks.progress({.sample_number = 2, .sample_count = 5, .sample_name = "S2", .group_name = "isoGDGTs",
                            .group_number = 1, .group_count = 2});
        shown = page->progress_bar->format();
        bar_visible = !page->progress_bar->isHidden();
        EXPECT_EQ(page->progress_bar->value(), 2);
        EXPECT_EQ(page->progress_bar->maximum(), 10);
        // An analysis window waits for the user; Cancel closes it, and the run stops before the next group.
        QWidget analysis_window;
        // This top-level window is open when Cancel is clicked, and Cancel is expected to close
        // it.
        analysis_window.show();
        page->cancel_button->click();
        window_closed = !analysis_window.isVisible();
        // The page's progress callback is expected to end the run here instead of returning, so
        // the lines below run only if Cancel was ignored.
        callbacks.progress({.sample_number = 2, .sample_count = 5, .sample_name = "S2", .group_name = "brGDGTs",
                            .group_number = 2, .group_count = 2});
        ADD_FAILURE() << "the run went on after Cancel";
        return std::nullopt;
    };
    page->_run_workflow();
    EXPECT_EQ(shown, "Sample 2 of 5: S2, group 1 of 2: isoGDGTs");
    EXPECT_TRUE(bar_visible);
    EXPECT_TRUE(window_closed);
    // After the stop, the bar is hidden and Run is enabled again. The log keeps the stopping
    // notice, and its last line gives the cancellation reason.
    EXPECT_TRUE(page->progress_bar->isHidden());
    EXPECT_TRUE(page->run_button->isEnabled());
    EXPECT_TRUE(log_lines().contains("Stopping the run; samples already finished stay saved."));
    EXPECT_EQ(log_lines().last(),
              "Peak integration was cancelled before completion: Cancelled from the Peak Integration page.");
}

// sample_count equals samples_skipped (3 of 3), so the run is reported as having nothing left to
// do, and no finished line is written.
TEST_F(IntegrationPage, ARunWithNothingLeftToDoSaysSo) {
    page->current_config.input_folder = (root / "samples").string();
    page->run_integration = [&](IntegrationConfiguration&, const RunCallbacks&) {
        integration::HplcIntegrationResult result;
        result.report.sample_count = 3;
        result.report.samples_skipped = 3;
        return std::optional(result);
    };
    page->_run_workflow();
    EXPECT_EQ(log_lines().last(),
              "HPLC integration: nothing left to do, every sample of this folder is already saved.");
    EXPECT_FALSE(page->log->toPlainText().contains("finished"));
}

// The run returns an empty optional, and the last line is the FID finish line with no paths after
// it.
TEST_F(IntegrationPage, FidRunLogsOnlyTheFirstLine) {
    page->mode_combo->setCurrentText("FID");
    page->current_config.input_folder = root.string();
    page->run_integration = [](IntegrationConfiguration&, const RunCallbacks&) {
        return std::optional<integration::HplcIntegrationResult>();
    };
    page->_run_workflow();
    EXPECT_EQ(log_lines().last(), "FID integration finished.");
}

// A Cancelled exception is logged as a cancellation with its message, after the run's own
// printout. It must not open a box, because no timer is running yet to close one.
TEST_F(IntegrationPage, CancellationAndFailuresAreLoggedAndFailuresBoxed) {
    page->current_config.input_folder = (root / "samples").string();
    page->run_integration = [](IntegrationConfiguration&, const RunCallbacks&) -> std::optional<integration::HplcIntegrationResult> {
        std::cout << "No .txt files found in the folder. Aborting.\n";
        throw Cancelled("No .txt files found.");
    };
    page->_run_workflow();
    EXPECT_EQ(log_lines().last(), "Peak integration was cancelled before completion: No .txt files found.");
    EXPECT_TRUE(log_lines().contains("No .txt files found in the folder. Aborting."));
    EXPECT_TRUE(page->run_button->isEnabled());

    // A ValueError is logged as a failure in a non-default colour and also shown in a modal box.
    page->run_integration = [](IntegrationConfiguration&, const RunCallbacks&) -> std::optional<integration::HplcIntegrationResult> {
        throw ValueError("General mode requires at least one compound name.");
    };
    QString box_title;
    QString box_text;
    QTimer timer;
    timer.setInterval(10);
    // Polls every 10 ms for the modal box, records its title and text, and accepts it so
    // _run_workflow can return.
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            box_title = box->windowTitle();
            box_text = box->text();
            box->accept();
        }
    });
    timer.start();
    page->_run_workflow();
    timer.stop();
    EXPECT_EQ(box_title, "Peak integration failed");
    EXPECT_EQ(box_text, "General mode requires at least one compound name.");
    EXPECT_EQ(log_lines().last(), "Peak integration failed: General mode requires at least one compound name.");
    EXPECT_TRUE(colour_of_line(page->log, log_lines().last()).isValid());
    // Controls come back after a failure too.
    EXPECT_TRUE(page->configure_button->isEnabled());
}

TEST_F(IntegrationPage, TheRealDriversMessagesReachTheLog) {
    // FID on a folder without exports: the driver's own reason, not only "cancelled".
    fs::create_directories(root / "no_exports");
    page->mode_combo->setCurrentText("FID");
    page->current_config.input_folder = (root / "no_exports").string();
    // No run_integration hook is set in this test, so the page runs its own driver on a folder
    // without exports.
    page->_run_workflow();
    const QString folder = QString::fromStdString((root / "no_exports").string());
    EXPECT_TRUE(log_lines().contains("No .txt files found in " + folder + ". Aborting."));
    EXPECT_TRUE(log_lines().last().startsWith("Peak integration was cancelled before completion: "));
    EXPECT_TRUE(page->run_button->isEnabled());
}

// The summary is built for FID first. Switching the combo to HPLC re-checks the same folder, which
// holds only a .txt export, and both the summary and the log must say why it does not fit HPLC.
TEST_F(IntegrationPage, SummaryFollowsTheModeEvenWhenTheFolderDoesNotFitIt) {
    fs::create_directories(root / "fid");
    io::write_file_atomically(root / "fid" / "A.txt", "Time\tSignal\n1\t2\n");
    page->mode_combo->setCurrentText("FID");
    page->current_config.input_folder = (root / "fid").string();
    // Refreshed directly after the folder is assigned to current_config.
    page->_refresh_summary();
    ASSERT_TRUE(page->summary->toPlainText().startsWith("Mode: FID"));

    page->mode_combo->setCurrentText("HPLC");
    EXPECT_TRUE(page->summary->toPlainText().startsWith("Mode: HPLC\nThis folder cannot be used in HPLC mode: "))
        << page->summary->toPlainText().toStdString();
    EXPECT_TRUE(log_lines().last().startsWith("Error: "));
}

// With no input folder, _run_workflow opens the dialog first. A cancelled dialog means no run and
// no start line, while an accepted dialog that sets the folder leads to exactly one run.
TEST_F(IntegrationPage, RunWithoutFolderOpensTheDialogFirst) {
    int runs = 0;
    page->run_integration = [&](IntegrationConfiguration&, const RunCallbacks&) {
        ++runs;
        return std::optional<integration::HplcIntegrationResult>();
    };
    page->run_dialog = [](IntegrationConfiguration&) { return false; };
    page->_run_workflow();
    EXPECT_EQ(runs, 0);
    EXPECT_FALSE(page->log->toPlainText().contains("started"));

    page->run_dialog = [&](IntegrationConfiguration& config) {
        config.input_folder = (root / "samples").string();
        return true;
    };
    page->_run_workflow();
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace elutra::gui
