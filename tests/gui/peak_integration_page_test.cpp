#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTimer>
#include <filesystem>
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

TEST_F(IntegrationPage, ModeComboDrivesTheConfigurationAndTheDialog) {
    EXPECT_EQ(page->mode_combo->currentText(), "HPLC");
    EXPECT_TRUE(page->summary->toPlainText().startsWith("Mode: HPLC\nInput folder: Not set"));
    page->mode_combo->setCurrentText("General");
    EXPECT_EQ(page->current_config.mode, "General");
    EXPECT_TRUE(page->summary->toPlainText().startsWith("Mode: General"));

    std::string mode_seen;
    page->run_dialog = [&](IntegrationConfiguration& config) {
        mode_seen = config.mode;
        config.input_folder = (root / "samples").string();
        return true;
    };
    EXPECT_TRUE(page->open_configuration());
    EXPECT_EQ(mode_seen, "General");
    EXPECT_EQ(log_lines().last(), "General configuration updated.");
    EXPECT_EQ(page->current_config.input_folder, (root / "samples").string());

    page->run_dialog = [](IntegrationConfiguration& config) {
        config.input_folder = "/elsewhere";
        return false;
    };
    EXPECT_FALSE(page->open_configuration());
    EXPECT_EQ(page->current_config.input_folder, (root / "samples").string());
}

TEST_F(IntegrationPage, FinishedRunLogsResultsAndFigures) {
    page->current_config.input_folder = (root / "samples").string();
    bool controls_disabled_during_run = false;
    page->run_integration = [&](IntegrationConfiguration& config, const auto& callback) {
        controls_disabled_during_run = !page->run_button->isEnabled() && !page->configure_button->isEnabled() &&
                                       !page->mode_combo->isEnabled();
        callback("Processing sample S1");
        config.gdgt_meta_set.window[0] = {12.0, 28.0};  // the driver's write-back
        integration::HplcIntegrationResult result;
        result.results_file_path = root / "samples" / "Output_Elutra" / "results_peak_area.csv";
        result.figures_folder = root / "samples" / "Output_Elutra" / "Figures_Elutra";
        return std::optional(result);
    };
    page->_run_workflow();
    EXPECT_TRUE(controls_disabled_during_run);
    EXPECT_TRUE(page->run_button->isEnabled());
    const QString output = QString::fromStdString((root / "samples" / "Output_Elutra").string());
    EXPECT_EQ(log_lines(), (QStringList{"Processing sample S1", "HPLC integration finished.",
                                        "Results: " + output + "/results_peak_area.csv",
                                        "Figures: " + output + "/Figures_Elutra"}));
    EXPECT_EQ(page->current_config.gdgt_meta_set.window[0][0].value, 12.0);
}

TEST_F(IntegrationPage, FidRunLogsOnlyTheFirstLine) {
    page->mode_combo->setCurrentText("FID");
    page->current_config.input_folder = root.string();
    page->run_integration = [](IntegrationConfiguration&, const auto&) {
        return std::optional<integration::HplcIntegrationResult>();
    };
    page->_run_workflow();
    EXPECT_EQ(page->log->toPlainText(), "FID integration finished.");
}

TEST_F(IntegrationPage, CancellationIsLoggedAndFailuresBoxed) {
    page->current_config.input_folder = (root / "samples").string();
    page->run_integration = [](IntegrationConfiguration&, const auto&) -> std::optional<integration::HplcIntegrationResult> {
        throw Cancelled();
    };
    page->_run_workflow();
    EXPECT_EQ(page->log->toPlainText(), "Peak integration was cancelled before completion.");
    EXPECT_TRUE(page->run_button->isEnabled());

    page->run_integration = [](IntegrationConfiguration&, const auto&) -> std::optional<integration::HplcIntegrationResult> {
        throw ValueError("General mode requires at least one compound name.");
    };
    QString box_title;
    QString box_text;
    QTimer timer;
    timer.setInterval(10);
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
    EXPECT_TRUE(page->configure_button->isEnabled());
}

TEST_F(IntegrationPage, RunWithoutFolderOpensTheDialogFirst) {
    int runs = 0;
    page->run_integration = [&](IntegrationConfiguration&, const auto&) {
        ++runs;
        return std::optional<integration::HplcIntegrationResult>();
    };
    page->run_dialog = [](IntegrationConfiguration&) { return false; };
    page->_run_workflow();
    EXPECT_EQ(runs, 0);
    EXPECT_TRUE(page->log->toPlainText().isEmpty());

    page->run_dialog = [&](IntegrationConfiguration& config) {
        config.input_folder = (root / "samples").string();
        return true;
    };
    page->_run_workflow();
    EXPECT_EQ(runs, 1);
}

}  // namespace
}  // namespace elutra::gui
