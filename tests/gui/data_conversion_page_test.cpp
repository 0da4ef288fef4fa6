/*
 * Drives a DataConversionPage directly through its public widgets and slots, using real folders
 * created under a per-process temporary root. Folder dialogs are replaced through choose_folder,
 * and modal error boxes are closed by a polling timer. The tests check the layout and tab order,
 * Browse behaviour, the log text for HPLC and IC MS runs, keep-going mode, and that the wait
 * cursor is always restored.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <filesystem>
#include <unistd.h>

#include "gui/data_conversion_page.hpp"
#include "io/text_file.hpp"

namespace elutra::gui {
namespace {
namespace fs = std::filesystem;

// Returns the first child button whose text matches exactly, or nullptr when none does.
QPushButton* button_with_text(QWidget& root, const QString& text) {
    for (auto* button : root.findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// Runs action while a timer closes the critical box it opens; returns the box's title and text.
std::pair<QString, QString> close_box_during(const std::function<void()>& action) {
    // A modal box blocks action inside its own event loop, so the timer fires from within that
    // loop. It records the box's title and text and whether the wait cursor is still set, then
    // accepts the box. If no box opens, the pair stays empty and the cursor expectation fails.
    std::pair<QString, QString> seen;
    bool cursor_was_waiting = false;
    QTimer timer;
    timer.setInterval(10);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
            seen = {box->windowTitle(), box->text()};
            cursor_was_waiting = QApplication::overrideCursor() != nullptr;
            box->accept();
        }
    });
    timer.start();
    action();
    timer.stop();
    EXPECT_TRUE(cursor_was_waiting) << "the wait cursor stays while the box is open";
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
    return seen;
}

class ConversionPage : public ::testing::Test {
protected:
    void SetUp() override {
        root = fs::temp_directory_path() / ("elutra_conv_page_" + std::to_string(::getpid()));
        fs::create_directories(root);
    }
    void TearDown() override { fs::remove_all(root); }
    fs::path root;
    // The page is built with an empty callback.
    DataConversionPage page{[] {}};
};

TEST_F(ConversionPage, LayoutAndChoices) {
    EXPECT_EQ(page.data_type_combo->count(), 2);
    EXPECT_EQ(page.data_type_combo->currentText(), "HPLC");
    EXPECT_EQ(page.data_type_combo->itemText(1), "IC MS");
    EXPECT_NE(button_with_text(page, "Run Data Conversion"), nullptr);
    EXPECT_TRUE(page.log->isReadOnly());
    for (QWidget* edit : {static_cast<QWidget*>(page.input_edit), static_cast<QWidget*>(page.output_edit)}) {
        const auto* next = qobject_cast<QPushButton*>(edit->nextInFocusChain());  // Tab goes to its Browse
        ASSERT_NE(next, nullptr);
        EXPECT_EQ(next->text(), "Browse");
    }

    QStringList titles;
    QStringList starts;
    // The fake dialog returns "/data/raw" on its first call and an empty string afterwards, which
    // acts like a dismissed dialog.
    page.choose_folder = [&](QWidget*, const QString& title, const QString& start) {
        titles << title;
        starts << start;
        return titles.size() == 1 ? QString("/data/raw") : QString();
    };
    // The padded output path is expected to reach the dialog trimmed as its start folder, yet stay
    // untouched in the edit when the dialog is dismissed.
    page.output_edit->setText(" /data/out ");
    page._browse_input();
    page._browse_output();  // dismissed: nothing changes
    EXPECT_EQ(titles, (QStringList{"Select Raw HPLC Folder", "Select Conversion Output Folder"}));
    EXPECT_EQ(starts, (QStringList{"", "/data/out"}));  // each opens at the folder already typed
    EXPECT_EQ(page.input_edit->text(), "/data/raw");
    EXPECT_EQ(page.output_edit->text(), " /data/out ");
}

TEST_F(ConversionPage, IcMsConversionLogsExportedAndSkipped) {
    fs::create_directories(root / "cation");
    fs::create_directories(root / "anion 1");
    for (const char* name : {"a", "b", "c"}) {
        io::write_file_atomically(root / "anion 1" / (std::string(name) + ".txt"), "Chromatogram Data:\n1\t2\n");
    }
    io::write_file_atomically(root / "cation" / "x.txt", "no table");
    io::write_file_atomically(root / "cation" / "y.txt", "no table");
    page.data_type_combo->setCurrentText("IC MS");
    // Surrounding spaces are expected to be trimmed before the path is used.
    page.input_edit->setText(QString::fromStdString("  " + root.string() + "  "));
    QTest::mouseClick(button_with_text(page, "Run Data Conversion"), Qt::LeftButton);
    // The converter's progress reaches the log first, then the summary.
    const QString log = page.log->toPlainText();
    // Five .txt files are found in total, so the progress count runs to 5; the two without a table
    // are listed as skipped.
    EXPECT_TRUE(log.startsWith("[1/5] ")) << log.toStdString();
    EXPECT_TRUE(log.endsWith(QString::fromStdString(
        "IC MS conversion exported 3 file(s) to " + (root / "Converted Raw Data").string() +
        ".\nSkipped 2 file(s) without a chromatogram table:\n  " + (root / "cation" / "x.txt").string() + "\n  " +
        (root / "cation" / "y.txt").string())))
        << log.toStdString();
    EXPECT_EQ(QApplication::overrideCursor(), nullptr);
}

// A lower-case ".d" folder is passed over, so nothing is exported and the output folder must not
// exist.
TEST_F(ConversionPage, EmptyHplcFolderWarnsAndCreatesNothing) {
    fs::create_directories(root / "s01.d");
    page.input_edit->setText(QString::fromStdString(root.string()));
    page._run_conversion();
    EXPECT_EQ(page.log->toPlainText(),
              QString::fromStdString("Warning: no file was exported from " + root.string() +
                                     ", and no output folder was created.\nPassed over (1):\n  s01.d: passed over: "
                                     "only names ending in upper-case .D are converted"));
    EXPECT_FALSE(fs::exists(root / "elutra - raw hplc csv"));
}

TEST_F(ConversionPage, KeepGoingListsTheFailuresInTheLogInsteadOfStopping) {
    fs::create_directories(root / "in" / "Good");
    io::write_file_atomically(root / "in" / "Good" / "a.txt", "Chromatogram Data:\n1\t2\n");
    // A regular file named like a data folder makes that entry fail.
    io::write_file_atomically(root / "in" / "S01.D", "a file where a data folder should be");
    page.input_edit->setText(QString::fromStdString((root / "in").string()));
    EXPECT_FALSE(page.keep_going_check->isChecked());  // stopping at the first failure stays the default
    // With the default setting, the run stops at the failure and shows the critical box.
    const auto [title, text] = close_box_during([&] { page._run_conversion(); });
    EXPECT_EQ(title, "Data conversion failed");
    // The log shows the folder that stopped the run, and no summary.
    EXPECT_EQ(page.log->toPlainText().toStdString(),
              "[1/1] S01.D: failed: " + (root / "in" / "S01.D").string() + " is not a directory.");

    // With keep-going checked, the same failure is listed in the log under "Could not convert" and
    // no box is expected.
    page.keep_going_check->setChecked(true);
    page._run_conversion();
    const QString log = page.log->toPlainText();
    EXPECT_TRUE(log.contains("\nWarning: no file was exported")) << log.toStdString();
    EXPECT_TRUE(log.contains(QString::fromStdString("Could not convert (1):\n  " + (root / "in" / "S01.D").string() +
                                                    " is not a directory.")))
        << log.toStdString();
}

// An empty input path fails before anything is logged.
TEST_F(ConversionPage, FailuresShowTheCriticalBoxAndLeaveTheLog) {
    const auto [title, text] = close_box_during([&] { page._run_conversion(); });
    EXPECT_EQ(title, "Data conversion failed");
    EXPECT_EQ(text, "Select the folder that contains the raw data to convert.");
    EXPECT_TRUE(page.log->toPlainText().isEmpty());

    // A missing folder is rejected with its path quoted in the message.
    page.data_type_combo->setCurrentText("IC MS");
    page.input_edit->setText(QString::fromStdString((root / "missing").string()));
    const auto [title2, text2] = close_box_during([&] { page._run_conversion(); });
    EXPECT_EQ(text2, QString::fromStdString("Provided path is not a valid directory: " + (root / "missing").string()));
}

}  // namespace
}  // namespace elutra::gui
