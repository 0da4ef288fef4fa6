#pragma once
// The desktop as the end-to-end roads and the README's screenshots drive it: the main window,
// the Data Conversion and Peak Integration pages opened from the dashboard, an HPLC compound set
// for the example data, and a user who picks the reference sample's peaks by hand.

#include <QPlainTextEdit>
#include <QTest>

#include "e2e_support.hpp"
#include "gui/data_conversion_page.hpp"
#include "gui/main_window.hpp"
#include "gui/peak_integration_page.hpp"

namespace elutra::e2e {

inline model::GdgtMetaSet hplc_compound_set() {
    using io::Number;
    model::GdgtMetaSet set;
    set.append_group("Reference", {{"744", std::string("Standard")}}, {Number::integral(15), Number::integral(22)});
    set.append_group("isoGDGTs",
                     {{"1302", std::string("GDGT-0")},
                      {"1300", std::string("GDGT-1")},
                      {"1292", std::vector<std::string>{"GDGT-4", "GDGT-4'"}}},
                     {Number::integral(22), Number::integral(30)});
    return set;
}

class Desktop : public ::testing::Test {
protected:
    Desktop() {
        window.show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(&window));
    }

    // Converts raw to output on the Data Conversion page, opened from the dashboard.
    void convert(const fs::path& raw, const fs::path& output) {
        window.show_dashboard();
        click_button(&window, "Open Data Conversion");
        gui::DataConversionPage* page = window.data_conversion_page;
        ASSERT_TRUE(page->isVisible());
        page->data_type_combo->setCurrentText("HPLC");
        page->input_edit->setText(QString::fromStdString(raw.string()));
        page->output_edit->setText(QString::fromStdString(output.string()));
        ScriptedUser user;
        user.serve_during([&] { click_button(page, "Run Data Conversion"); }, 60000);
    }

    // The Peak Integration page, opened from the dashboard, in the given mode on folder.
    gui::PeakIntegrationPage& integration_page(const QString& mode, const fs::path& folder) {
        window.show_dashboard();
        click_button(&window, "Open Peak Integration");
        gui::PeakIntegrationPage& page = *window.peak_integration_page;
        page.mode_combo->setCurrentText(mode);
        page.current_config.input_folder = folder.string();
        return page;
    }

    void configure_hplc(gui::PeakIntegrationPage& page) {
        gui::IntegrationConfiguration& config = page.current_config;
        config.gdgt_meta_set = hplc_compound_set();
        config.normalize_by_standard = true;
        config.reference_trace = "744";
        config.reference_window = {io::Number::integral(10), io::Number::integral(30)};
        page._refresh_summary();
    }

    // Runs the page's configuration with the user's scripts serving its windows.
    static void run(gui::PeakIntegrationPage& page, ScriptedUser& user) {
        user.serve_during([&] { click_button(&page, "Run Peak Integration"); });
    }

    [[nodiscard]] static std::vector<std::string> log_lines(const QPlainTextEdit* log) {
        std::vector<std::string> lines;
        for (const QString& line : log->toPlainText().split('\n')) {
            lines.push_back(line.toStdString());
        }
        return lines;
    }

    // The lines the page logs for a finished run on folder.
    static std::vector<std::string> finished_lines(const std::string& mode, const fs::path& folder) {
        const fs::path output = folder / "Output_Elutra";
        return {mode + " integration finished.", "Results: " + (output / "results_peak_area.csv").string(),
                "Figures: " + (output / "Figures_Elutra").string()};
    }

    const ExampleData& data = ExampleData::get();
    const Truth gdgt_truth = read_truth(data.folder(examples::agilent_raw_folder));
    testing::TempFolder work;
    gui::ElutraMainWindow window;
};

// A compound's true retention time in a sample, moved by the sample's standard drift
// against S01, as the normalized time axis shows it.
inline double corrected_time(const Truth& truth, const std::string& sample, const std::string& compound) {
    const double drift = truth.at(sample).at("Standard").retention_time - truth.at("S01").at("Standard").retention_time;
    return truth.at(sample).at(compound).retention_time - drift;
}

// The reference sample of an HPLC run picked by hand: every compound clicked at its
// corrected true retention time.
// Clicks every compound of the sample at its true time, or `pixels_off` beside it (alternately right
// and left, as a hand at full view misses), and finishes each window.
inline void pick_by_hand(ScriptedUser& user, const Truth& truth, const std::string& sample, double pixels_off = 0.0) {
    const auto corrected = [&truth, sample](const std::string& compound) {
        return corrected_time(truth, sample, compound);
    };
    user.on(sample, "744", [corrected, pixels_off](const AnalysisWindow& w) {
        w.click("744", corrected("Standard"), pixels_off);
        w.finish();
    });
    user.on(sample, "1302", [corrected, pixels_off](const AnalysisWindow& w) {
        w.click("1302", corrected("GDGT-0"), -pixels_off);
        w.click("1300", corrected("GDGT-1"), pixels_off);
        w.click("1292", corrected("GDGT-4"), -pixels_off);
        w.click("1292", corrected("GDGT-4'"), pixels_off);
        w.finish();
    });
}

}  // namespace elutra::e2e
