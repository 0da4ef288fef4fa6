/*
 * Drives IntegrationConfigurationDialog through its public widgets and underscore-named slots. Its
 * fixture makes a temporary data folder, a HOME and a general folder of two CSV files whose times
 * span 0.5 to 48.2. Tests cover which sections show in each mode, how spin boxes map special
 * values and show units, the detected headers and time window, the compound-list memory, and the
 * checks that stop Save. MessageBoxCatcher closes any modal box that _accept opens and records
 * what it said. The choose_folder and edit_meta hooks are replaced, so no real folder picker or
 * editor opens.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QImage>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QStyle>
#include <QStyleOptionSpinBox>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <unistd.h>

#include "gui/app_style.hpp"
#include "gui/compound_memory.hpp"
#include "gui/integration_configuration_dialog.hpp"
#include "io/data_paths.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"

namespace elutra::gui {
namespace {
namespace fs = std::filesystem;

// Closes the next message box that opens and records its title and text.
struct MessageBoxCatcher {
    // Title and text stay empty until a box is caught.
    QString title;
    QString text;
    void arm() {
        // The zero-delay timer also fires inside a modal box's own event loop, so it finds a box
        // that is blocking the caller. The lambda captures this, so the catcher must stay alive
        // until a box has been caught.
        QTimer::singleShot(0, [this] {
            for (auto* widget : QApplication::topLevelWidgets()) {
                if (auto* box = qobject_cast<QMessageBox*>(widget); box && box->isVisible()) {
                    title = box->windowTitle();
                    text = box->text();
                    // Accepting closes the box and ends its loop, letting the blocked call return.
                    // After that the catcher does not rearm, so each arm catches at most one box.
                    box->accept();
                    return;
                }
            }
            arm();  // not open yet: look again on the next pass
        });
    }
};

// Presses Save on a dialog that must refuse, and tells what the message box said.
std::pair<QString, QString> refused_save(IntegrationConfigurationDialog& dialog) {
    MessageBoxCatcher catcher;
    // The catcher is armed before _accept, because _accept blocks while its box is open.
    catcher.arm();
    dialog._accept();
    // A refused save leaves result() at anything but Accepted.
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    return {catcher.title, catcher.text};
}

class DialogFixture : public ::testing::Test {
protected:
    void SetUp() override {
        // The process id keeps separate test processes apart. The data, home and general
        // subfolders exist before any dialog is built.
        root = fs::temp_directory_path() / ("elutra_dialog_" + std::to_string(::getpid()));
        fs::create_directories(root / "data");
        fs::create_directories(root / "home");
        fs::create_directories(root / "general");
        // Data lookups go to the temporary data folder. TearDown resets this with an empty path
        // before the folder is removed.
        io::set_data_folder(root / "data");
        ::setenv("HOME", (root / "home").c_str(), 1);
        // S1 starts at 0.5 and S2 ends at 48.2, so the window detected across both files is 0.5 to
        // 48.2, and both files share the headers "Time (min)" and "Signal".
        io::write_file_atomically(root / "general" / "S1.csv", "Time (min),Signal\n0.5,1\n10,2\n");
        io::write_file_atomically(root / "general" / "S2.csv", "Time (min),Signal\n3,1\n48.2,2\n");
    }
    void TearDown() override {
        io::set_data_folder({});
        fs::remove_all(root);
    }
    // General mode over the two CSV files. Tests change the mode or folder on the returned copy.
    IntegrationConfiguration general_config() const {
        IntegrationConfiguration config;
        config.mode = model::Mode::general;
        config.input_folder = (root / "general").string();
        return config;
    }
    fs::path root;
};

TEST_F(DialogFixture, SectionsFollowTheModeAndTheFolder) {
    IntegrationConfiguration config;
    config.mode = model::Mode::fid;
    // The root holds only subfolders and no CSV file, but in FID mode the summary still reports
    // the FID module.
    config.input_folder = root.string();
    IntegrationConfigurationDialog fid(config);
    fid.show();
    EXPECT_EQ(fid.windowTitle(), "Configure Peak Integration");
    EXPECT_FALSE(fid.general_section->isVisible());
    EXPECT_FALSE(fid.hplc_section->isVisible());
    EXPECT_TRUE(fid.shared_settings_widget->isVisible());
    EXPECT_TRUE(fid.summary_box->toPlainText().contains("FID uses the existing FID integration module."));

    // With a default configuration the HPLC section shows but is disabled. The empty folder field
    // is italic, and Save is refused with "Missing folder".
    IntegrationConfigurationDialog empty{IntegrationConfiguration{}};
    empty.show();
    EXPECT_TRUE(empty.hplc_section->isVisible());
    EXPECT_FALSE(empty.hplc_section->isEnabled());
    EXPECT_FALSE(empty.shared_settings_widget->isEnabled());
    EXPECT_FALSE(empty.summary_box->isEnabled());
    EXPECT_TRUE(empty.input_folder_edit->font().italic());

    EXPECT_EQ(refused_save(empty), std::make_pair(QString("Missing folder"), QString("Select an input folder before continuing.")));
}

TEST_F(DialogFixture, AmplitudeSpinBoxesMapSpecialValuesToAbsent) {
    IntegrationConfiguration config = general_config();
    config.mode = model::Mode::fid;
    IntegrationConfigurationDialog dialog(config);
    // Below-zero minimums and a zero maximum show as text instead of a number.
    EXPECT_EQ(dialog.minimum_peak_spin->text(), "Auto (legacy)");
    EXPECT_EQ(dialog.maximum_peak_spin->text(), "Auto");

    struct Case {
        double minimum;
        double maximum;
        std::optional<double> saved_minimum;
        std::optional<double> saved_maximum;
    };
    // A minimum of -1 or -0.5 saves as absent while 0 is kept as 0. A maximum of 0 saves as absent
    // while 5 is kept. The same dialog saves each case in turn.
    for (const Case& c : {Case{-1.0, 0.0, std::nullopt, std::nullopt}, Case{-0.5, 5.0, std::nullopt, 5.0},
                          Case{0.0, 0.0, 0.0, std::nullopt}}) {
        dialog.minimum_peak_spin->setValue(c.minimum);
        dialog.maximum_peak_spin->setValue(c.maximum);
        dialog._accept();
        EXPECT_EQ(dialog.configuration().parameters.minimum_peak_amplitude, c.saved_minimum) << c.minimum;
        EXPECT_EQ(dialog.configuration().parameters.maximum_peak_amplitude, c.saved_maximum) << c.maximum;
    }
}

// The grid is made from the parameter table: each setting's place, range, step, decimals, unit and
// help. Values read as they are, without padding zeros, and the unit follows the number.
TEST_F(DialogFixture, SettingsGridHasTheTablesRangesUnitsAndHelp) {
    IntegrationConfiguration config = general_config();
    config.mode = model::Mode::fid;
    // A set prominence of 2.5 lets the grid show a value that is not the default.
    config.parameters.peak_prominence = 2.5;
    IntegrationConfigurationDialog dialog(config);
    struct Case {
        QAbstractSpinBox* spin;
        double minimum;
        double maximum;
        double step;
        const char* name;
        const char* text;
    };
    // The expected text is what each box shows for the configuration's values. Stepping the
    // smoothing window by 2 from 3 visits only odd sizes.
    const std::vector<Case> cases{
        {dialog.peak_neighborhood_spin, 1, 50, 1, "peak_neighborhood_n", "10 peaks"},
        {dialog.smoothing_window_spin, 3, 99, 2, "smoothing_window", "9 points"},
        {dialog.smoothing_factor_spin, 1, 12, 1, "smoothing_factor", "3"},
        {dialog.gaussian_iterations_spin, 100, 50'000, 500, "gaus_iterations", "4000 evaluations"},
        {dialog.minimum_peak_spin, -1.0, 1e9, 1, "minimum_peak_amplitude", "Auto (legacy)"},
        {dialog.maximum_peak_spin, 0.0, 1e9, 1, "maximum_peak_amplitude", "Auto"},
        {dialog.peak_boundary_spin, 0.000001, 10.0, 0.001, "peak_boundary_derivative_sensitivity", "0.01"},
        {dialog.peak_prominence_spin, 0.000001, 1000.0, 1, "peak_prominence", "2.5 signal units"},
    };
    for (const auto& c : cases) {
        const auto& parameter = model::parameter_named(model::peak_parameter_table(), c.name);
        // The suffix is a space and the table's unit, or nothing when the table gives no unit.
        const QString suffix = parameter.unit.empty() ? QString() : " " + QString::fromUtf8(parameter.unit.data());
        double minimum = 0.0;
        double maximum = 0.0;
        double step = 0.0;
        // Integer boxes have no decimals, so only double boxes check them against the table. Every
        // case that is not a QSpinBox is taken to be a QDoubleSpinBox.
        if (const auto* integer = qobject_cast<QSpinBox*>(c.spin)) {
            minimum = integer->minimum();
            maximum = integer->maximum();
            step = integer->singleStep();
            EXPECT_EQ(integer->suffix(), suffix) << c.name;
        } else {
            const auto* real = qobject_cast<QDoubleSpinBox*>(c.spin);
            minimum = real->minimum();
            maximum = real->maximum();
            step = real->singleStep();
            EXPECT_EQ(real->suffix(), suffix) << c.name;
            EXPECT_EQ(real->decimals(), parameter.shown.decimals) << c.name;
        }
        EXPECT_EQ(minimum, c.minimum) << c.name;
        EXPECT_EQ(maximum, c.maximum) << c.name;
        EXPECT_EQ(step, c.step) << c.name;
        EXPECT_EQ(c.spin->text(), c.text) << c.name;
        // The tooltip must be exactly the table's described help.
        EXPECT_EQ(c.spin->toolTip().toStdString(), model::described_help(parameter)) << c.name;
    }
    EXPECT_EQ(dialog.minimum_peak_spin->decimals(), 6);
    EXPECT_EQ(dialog.maximum_peak_spin->decimals(), 3);
    EXPECT_EQ(dialog.peak_prominence_spin->toolTip(), "Minimum prominence of a detected peak [signal units]");
    EXPECT_EQ(dialog.clip_negative_checkbox->text(), "Clip Negative Amplitudes to Zero");

    // Typed values keep the table's decimals; they only lose the zeros that pad them.
    dialog.peak_prominence_spin->setValue(0.0012345678);
    // Worked example: 0.0012345678 at six decimals rounds to 0.001235, and 5.0 at three decimals
    // reads "5" once the padding zeros go.
    EXPECT_EQ(dialog.peak_prominence_spin->text(), "0.001235 signal units");
    dialog.maximum_peak_spin->setValue(5.0);
    EXPECT_EQ(dialog.maximum_peak_spin->text(), "5 signal units");
}

// Which way the dark shape inside a button's `area` points: +1 up (its rows widen downwards), -1
// down, 0 when there is no such shape (fewer than three rows of dark pixels, or rows of one width).
// The button's own edges, a few pixels wide, are left out.
int arrow_direction(const QImage& image, const QRect& button) {
    // Shrinking by 3 pixels on each side leaves out the button's frame.
    const QRect area = button.adjusted(3, 3, -3, -3);
    std::vector<int> widths;
    for (int y = area.top(); y <= area.bottom(); ++y) {
        int dark = 0;
        for (int x = area.left(); x <= area.right(); ++x) {
            // A pixel counts as dark when its gray value is below 128.
            dark += qGray(image.pixel(x, y)) < 128 ? 1 : 0;
        }
        if (dark > 0) widths.push_back(dark);
    }
    // Worked example: dark rows 1, 3 and 5 wide give front 1 < back 5, so the result is 1 (up).
    // Two rows, or rows 3, 5, 3, give 0.
    if (widths.size() < 3 || widths.front() == widths.back()) return 0;
    return widths.front() < widths.back() ? 1 : -1;
}

// Under the application's style sheet every spin box shows its two arrows: a styled frame alone
// would leave the button areas without them.
TEST_F(DialogFixture, SpinBoxArrowsAreDrawnUnderTheAppStyle) {
    IntegrationConfigurationDialog dialog(general_config());
    // The style sheet is set before showing, and the exposure wait makes grab render real pixels.
    dialog.setStyleSheet(APP_STYLE);
    dialog.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    for (QAbstractSpinBox* spin : std::initializer_list<QAbstractSpinBox*>{
             dialog.peak_neighborhood_spin, dialog.peak_prominence_spin, dialog.general_window_start_spin}) {
        EXPECT_NE(spin->buttonSymbols(), QAbstractSpinBox::NoButtons);
        // The option is filled like the spin box's own paint, with both steps enabled, so the
        // style reports the button rectangles it draws.
        QStyleOptionSpinBox option;
        option.initFrom(spin);
        option.subControls = QStyle::SC_All;
        option.buttonSymbols = spin->buttonSymbols();
        option.frame = spin->hasFrame();
        option.stepEnabled = QAbstractSpinBox::StepUpEnabled | QAbstractSpinBox::StepDownEnabled;
        const QRect up = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxUp, spin);
        const QRect down = spin->style()->subControlRect(QStyle::CC_SpinBox, &option, QStyle::SC_SpinBoxDown, spin);
        const QImage image = spin->grab().toImage();
        // In the up button the shape widens downwards, and in the down button it narrows.
        EXPECT_EQ(arrow_direction(image, up), 1) << spin->text().toStdString();
        EXPECT_EQ(arrow_direction(image, down), -1) << spin->text().toStdString();
    }
}

// Ticking deconvolution unticks and disables asymmetric fitting, and unticking it enables the box
// again.
TEST_F(DialogFixture, DeconvolutionUnticksAndDisablesAsymmetricFitting) {
    IntegrationConfigurationDialog dialog(general_config());
    dialog.deconvolution_checkbox->setChecked(false);
    EXPECT_TRUE(dialog.asymmetric_checkbox->isEnabled());
    EXPECT_FALSE(dialog.asymmetric_checkbox->isChecked());
    dialog.asymmetric_checkbox->setChecked(true);
    dialog.deconvolution_checkbox->setChecked(true);
    EXPECT_FALSE(dialog.asymmetric_checkbox->isChecked());
    EXPECT_FALSE(dialog.asymmetric_checkbox->isEnabled());
}

TEST_F(DialogFixture, GeneralWindowComesFromTheData) {
    IntegrationConfiguration config = general_config();
    // The stored window of 1 to 2 is replaced by the span read from the files.
    config.general_window = {1.0, 2.0};
    IntegrationConfigurationDialog dialog(config);
    EXPECT_EQ(dialog.general_window_start_spin->text(), "0.5");
    EXPECT_EQ(dialog.general_window_end_spin->text(), "48.2");
    EXPECT_EQ(dialog.general_time_header_combo->currentText(), "Time (min)");
    EXPECT_EQ(dialog.general_signal_header_combo->currentText(), "Signal");
    // No compound typed yet: the summary says so, as Save does.
    EXPECT_TRUE(dialog.summary_box->toPlainText().contains("Compound names: Not set\n"));
    EXPECT_TRUE(dialog.summary_box->toPlainText().contains(
        "Compounds [0.5, 48.2 min]\n  Signal: Not set (give at least one compound name)"));
    dialog.general_compounds_edit->setText("A");
    // The summary is refreshed by hand after the text changes, before it is read.
    dialog._refresh_summary();
    EXPECT_TRUE(dialog.summary_box->toPlainText().contains("Compounds [0.5, 48.2 min]\n  Signal: A"));
}

TEST_F(DialogFixture, ANewFolderDetectsItsOwnHeadersAndWindow) {
    fs::create_directories(root / "other");
    io::write_file_atomically(root / "other" / "A.csv", "Retention Time,Volts\n100,1\n200,2\n");
    IntegrationConfigurationDialog dialog(general_config());
    dialog.input_folder_edit->setText(QString::fromStdString((root / "other").string()));
    // The refresh reads the folder named in the edit, replacing the previous folder's headers,
    // options and window, here 100 to 200 from A.csv.
    dialog._refresh_from_folder();
    EXPECT_EQ(dialog.general_time_header_combo->currentText(), "Retention Time");
    EXPECT_EQ(dialog.general_signal_header_combo->currentText(), "Volts");
    EXPECT_EQ(dialog.general_header_options, (std::vector<std::string>{"Retention Time", "Volts"}));
    EXPECT_EQ(dialog.general_window_end_spin->value(), 200.0);
    dialog.general_compounds_edit->setText("A");
    dialog._accept();
    // The saved configuration keeps the header detected in the new folder.
    EXPECT_EQ(dialog.configuration().general_time_header, "Retention Time");
}

TEST_F(DialogFixture, AFolderThatCannotBeRefreshedKeepsTheDialogOpenAndSaysWhy) {
    fs::create_directories(root / "empty");
    IntegrationConfiguration config;
    config.mode = model::Mode::hplc;
    config.input_folder = (root / "empty").string();
    IntegrationConfigurationDialog dialog(config);
    // An HPLC folder without CSV files explains itself in the summary, and Save shows the same
    // reason.
    EXPECT_TRUE(dialog.summary_box->toPlainText().contains(
        "This folder cannot be used in HPLC mode: No CSV files were found in the selected folder."));
    EXPECT_EQ(refused_save(dialog), std::make_pair(QString("Cannot save the configuration"),
                                                   QString("No CSV files were found in the selected folder.")));
}

TEST_F(DialogFixture, CompoundTextIsCleanedAndWarningsStopSave) {
    IntegrationConfigurationDialog dialog(general_config());
    // "A, , B," is split on commas, trimmed and stripped of blanks, giving A and B. The window
    // saved is the detected 0.5 to 48.2.
    dialog.general_compounds_edit->setText("A, , B,");
    dialog._accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    const IntegrationConfiguration saved = dialog.configuration();
    EXPECT_EQ(saved.general_compounds, (std::vector<std::string>{"A", "B"}));
    EXPECT_FALSE(saved.normalize_by_standard);
    EXPECT_EQ(saved.general_window, (model::TimeWindow{0.5, 48.2}));

    IntegrationConfigurationDialog no_names(general_config());
    // Only separators and blanks leave no names, so Save stops with "Missing compounds".
    no_names.general_compounds_edit->setText(" , ");
    MessageBoxCatcher catcher;
    catcher.arm();
    no_names._accept();
    EXPECT_EQ(catcher.title, "Missing compounds");
    EXPECT_EQ(catcher.text, "Provide at least one compound name for General mode.");

    // With compounds still missing, a blank signal header now gives "Missing headers", so the
    // header check comes before the compound check.
    no_names.general_signal_header_combo->setCurrentText("  ");
    catcher.arm();
    no_names._accept();
    EXPECT_EQ(catcher.title, "Missing headers");
    EXPECT_EQ(no_names.result(), QDialog::Rejected);
}

TEST_F(DialogFixture, SmoothingWindowBelowFactorIsStillSaved) {
    IntegrationConfiguration config = general_config();
    config.mode = model::Mode::hplc;
    config.input_folder.clear();
    IntegrationConfigurationDialog dialog(config);
    // The root holds no CSV file, so the refresh fails before any smoothing check.
    dialog.input_folder_edit->setText(QString::fromStdString(root.string()));
    dialog.smoothing_window_spin->setValue(5);
    dialog.smoothing_factor_spin->setValue(7);
    // The folder holds no CSV file: the refresh fails, the dialog stays open and says why.
    EXPECT_EQ(refused_save(dialog).second, "No CSV files were found in the selected folder.");
    dialog.input_folder_edit->setText(QString::fromStdString((root / "general").string()));
    // With CSV files found, a window of 5 below a factor of 7 is saved unchanged.
    dialog._accept();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.configuration().parameters.smoothing_window, 5);
    EXPECT_EQ(dialog.configuration().parameters.smoothing_factor, 7);
}

TEST_F(DialogFixture, SavedCompoundListsLoadAndDelete) {
    // "A, B" is remembered last, so it is item 0 and is shown with its names joined by ", ".
    remember_compound_history({"C"});
    remember_compound_history({"A", "B"});
    IntegrationConfigurationDialog dialog(general_config());
    ASSERT_EQ(dialog.compound_history_combo->count(), 2);
    EXPECT_EQ(dialog.compound_history_combo->itemText(0), "A, B");
    const QString summary_before = dialog.summary_box->toPlainText();
    // Loading fills the compound field and leaves the summary text as it was. Deleting removes the
    // selected item 0, leaving "C".
    dialog._load_selected_history();
    EXPECT_EQ(dialog.general_compounds_edit->text(), "A, B");
    EXPECT_EQ(dialog.summary_box->toPlainText(), summary_before);
    dialog._delete_selected_history();
    ASSERT_EQ(dialog.compound_history_combo->count(), 1);
    EXPECT_EQ(dialog.compound_history_combo->itemText(0), "C");
}

TEST_F(DialogFixture, EditorResultReplacesTheDialogsSet) {
    IntegrationConfiguration config;
    config.input_folder = (root / "general").string();
    IntegrationConfigurationDialog dialog(config);
    // The editor hook returns a two-entry set, which replaces the dialog's set and shows in the
    // summary.
    dialog.edit_meta = [](const model::GdgtMetaSet&, QWidget*) { return model::get_gdgt("2"); };
    dialog._edit_hplc_meta();
    EXPECT_EQ(dialog.configuration().gdgt_meta_set.size(), 2u);
    EXPECT_TRUE(dialog.summary_box->toPlainText().contains("brGDGTs [20, 55 min]"));

    dialog.edit_meta = [](const model::GdgtMetaSet&, QWidget*) -> model::GdgtMetaSet {
        // An editor that throws has its message shown in a box, and the set keeps its two entries.
        throw FileNotFound("No such file: gdgt_meta_default.json");
    };
    MessageBoxCatcher catcher;
    catcher.arm();
    dialog._edit_hplc_meta();
    EXPECT_EQ(catcher.text, "No such file: gdgt_meta_default.json");
    EXPECT_EQ(dialog.configuration().gdgt_meta_set.size(), 2u);
}

TEST_F(DialogFixture, EnterInTheFolderFieldRefreshesWithoutSaving) {
    IntegrationConfiguration config;
    config.mode = model::Mode::general;
    IntegrationConfigurationDialog dialog(config);
    dialog.show();
    dialog.input_folder_edit->setFocus();
    QTest::keyClicks(dialog.input_folder_edit, QString::fromStdString((root / "general").string()));
    // Return in the folder field refreshes from the typed folder, as the window end of 48.2 shows,
    // but does not trigger Save: the dialog stays open with result Rejected.
    QTest::keyClick(dialog.input_folder_edit, Qt::Key_Return);
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), QDialog::Rejected);
    EXPECT_EQ(dialog.general_window_end_spin->value(), 48.2);
}

TEST_F(DialogFixture, BrowseUsesTheChosenFolderAndIgnoresDismissal) {
    IntegrationConfiguration config;
    config.mode = model::Mode::general;
    IntegrationConfigurationDialog dialog(config);
    QString asked_title;
    // The chooser returns an empty string, which stands for a dismissed picker and leaves the
    // field empty.
    dialog.choose_folder = [&](QWidget*, const QString& title, const QString&) {
        asked_title = title;
        return QString();
    };
    dialog._browse_input_folder();
    EXPECT_EQ(asked_title, "Select Integration Input Folder");
    EXPECT_TRUE(dialog.input_folder_edit->text().isEmpty());
    dialog.choose_folder = [&](QWidget*, const QString&, const QString&) {
        return QString::fromStdString((root / "general").string());
    };
    dialog._browse_input_folder();
    // A chosen folder fills the field, refreshes the window, and turns off the italic used for an
    // empty field.
    EXPECT_EQ(dialog.general_window_end_spin->value(), 48.2);
    EXPECT_FALSE(dialog.input_folder_edit->font().italic());
}

}  // namespace
}  // namespace elutra::gui
