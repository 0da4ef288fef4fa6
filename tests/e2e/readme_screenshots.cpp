// The README's screenshots, taken on the example data the way a user gets to each view. Not a
// test: scripts/screenshots builds this program and runs it with ELUTRA_SCREENSHOT_DIR set to the
// images folder. Each picture is checked to show what its caption says before it is written.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QApplication>
#include <QDoubleSpinBox>
#include <QPixmap>
#include <QProgressBar>
#include <QPushButton>
#include <QTest>

#include <cstdlib>
#include <sstream>

#include "desktop_fixture.hpp"
#include "fid/window/fid_integration.hpp"
#include "gui/app_style.hpp"
#include "gui/integration_configuration_dialog.hpp"

namespace elutra::e2e {
namespace {

using ::testing::Contains;
using ::testing::HasSubstr;

// Writes what the widget shows now as docs/images/{name}.
void save_picture(QWidget* widget, const std::string& name) {
    const char* folder = std::getenv("ELUTRA_SCREENSHOT_DIR");
    ASSERT_NE(folder, nullptr) << "ELUTRA_SCREENSHOT_DIR names the folder the pictures go to";
    QApplication::processEvents();
    const QString path = QString::fromStdString((fs::path(folder) / name).string());
    EXPECT_TRUE(widget->grab().save(path, "PNG")) << path.toStdString();
}

// The desktop with the application's own style, as the user sees it.
class Screenshots : public Desktop {
protected:
    Screenshots() { qApp->setStyleSheet(gui::APP_STYLE); }
    ~Screenshots() override { qApp->setStyleSheet({}); }
};

TEST_F(Screenshots, Dashboard) {
    window.show_dashboard();
    ASSERT_NE(button(&window, "Open Peak Integration"), nullptr);
    save_picture(&window, "dashboard.png");
}

TEST_F(Screenshots, ConfigurationDialogInGeneralMode) {
    const fs::path folder = work / "general_csv";
    copy_entries(data.folder(examples::general_csv_folder), folder, {"run_01.csv", "run_02.csv", "run_03.csv"});
    gui::PeakIntegrationPage& page = integration_page("General", folder);
    const auto truth = read_truth(data.folder(examples::general_csv_folder));
    for (const auto& [compound, peak] : truth.at("run_01")) {
        page.current_config.general_compounds.push_back(compound);
    }
    gui::IntegrationConfigurationDialog dialog(page.current_config, &window);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    EXPECT_TRUE(dialog.general_section->isVisible());
    EXPECT_EQ(dialog.peak_prominence_spin->text(), "2 signal units");
    save_picture(&dialog, "configuration_dialog.png");
}

// One HPLC run on the converted example folder: the reference sample picked by hand with one
// compound left out, pictures of its analysis window and of the page while the run goes, then
// the run stopped in the second sample and the page as it is left.
TEST_F(Screenshots, HplcRunInProgressAnalysisWindowAndStoppedRun) {
    const fs::path folder = work / "hplc_csv";
    copy_entries(data.folder(examples::hplc_csv_folder), folder, {"S01.csv", "S02.csv", "S03.csv"});
    gui::PeakIntegrationPage& page = integration_page("HPLC", folder);
    configure_hplc(page);
    const auto at = [this](const std::string& compound) { return corrected_time(gdgt_truth, "S01", compound); };

    ScriptedUser user;
    user.on("S01", "744", [&](const AnalysisWindow& w) {
        w.click("744", at("Standard"));
        w.finish();
    });
    user.on("S01", "1302", [&](const AnalysisWindow& w) {
        w.click("1302", at("GDGT-0"));
        w.click("1300", at("GDGT-1"));
        w.click("1292", at("GDGT-4"));
        save_picture(w.window(), "analysis_window.png");
        w.finish();
    });
    user.on("S02", "744", [&](const AnalysisWindow& w) {
        EXPECT_FALSE(page.run_button->isEnabled());
        EXPECT_THAT(page.progress_bar->format().toStdString(), HasSubstr("S02"));
        save_picture(&window, "peak_integration_running.png");
        w.close();
    });
    user.serve_during([&] { click_button(&page, "Run Peak Integration"); });

    EXPECT_THAT(log_lines(page.log), Contains(HasSubstr("S01 has no area for GDGT-4'")));
    save_picture(&window, "peak_integration_page.png");
}

// The identification window of the FID example with four alkanes labelled.
TEST_F(Screenshots, FidIdentificationWindowWithFourLabels) {
    const Truth truth = read_truth(data.folder(examples::gc_fid_folder));
    const fs::path folder = work / "gc fid";
    copy_entries(data.folder(examples::gc_fid_folder), folder, {"GC_01.txt", "GC_02.txt"});
    const auto& shown = truth.at(first_listed(folder, ".txt"));
    const std::vector<std::string> alkanes = {"C22", "C25", "C27", "C29"};

    std::size_t answered = 0;
    fid::FidInteraction interaction;
    std::ostringstream console;
    interaction.out = &console;
    interaction.peak_id_prompts.ask_label = [&](QWidget*, const std::string&) -> std::optional<std::string> {
        return alkanes.at(answered++);
    };
    interaction.on_peak_id_window = [&](fid::FID_Peak_ID& window) {
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.fig().window()));
        click_peaks(window, shown, alkanes);
        EXPECT_EQ(window.peak_order(), alkanes);
        save_picture(window.fig().window(), "fid_identification_window.png");
        window.fig().close();  // the run ends here: the picture is all it was for
    };
    fid::FidIntegrationOptions options;
    options.folder_path = folder;
    const Watchdog watchdog(120000);
    EXPECT_THROW(fid::integration(options, interaction), Cancelled);
}

}  // namespace
}  // namespace elutra::e2e
