/*
 * Tests the main window's dashboard and its switching between pages, the shared module page
 * header, and the application entry point when a QApplication already exists. The window holds a
 * dashboard and two module pages, data conversion and peak integration, and shows one view at a
 * time. Tests find buttons by their visible text through button_with_text and read all three
 * visibilities at once through visibility. The last test asserts that a QApplication instance
 * already exists.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>

#include "gui/app_style.hpp"
#include "gui/application.hpp"
#include "gui/data_conversion_page.hpp"
#include "gui/peak_integration_page.hpp"
#include "gui/main_window.hpp"
#include "gui/module_page.hpp"

namespace elutra::gui {
namespace {

// Searches root's children recursively and returns the first QPushButton whose text matches
// exactly, or nullptr. Passing a page as root limits the search, so a button with the same text on
// another page cannot match.
QPushButton* button_with_text(QWidget& root, const QString& text) {
    for (auto* button : root.findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

struct Visibility {
    bool dashboard;
    bool conversion;
    bool integration;
};

// isVisibleTo is measured relative to the window, so it reports which view the window has selected
// regardless of the window's own visibility.
Visibility visibility(const ElutraMainWindow& window) {
    return {window.dashboard->isVisibleTo(&window), window.data_conversion_page->isVisibleTo(&window),
            window.peak_integration_page->isVisibleTo(&window)};
}

TEST(MainWindow, BuildsTitleSizeAndCards) {
    ElutraMainWindow window;
    EXPECT_EQ(window.windowTitle(), "Elutra Desktop");
    EXPECT_EQ(window.size(), QSize(1280, 860));
    const auto* title = window.findChild<QLabel*>("appTitle");
    ASSERT_NE(title, nullptr);
    EXPECT_EQ(title->text(), "Elutra Desktop");
    // Exactly two frames named moduleCard, one per module.
    EXPECT_EQ(window.findChildren<QFrame*>("moduleCard").size(), 2);
    EXPECT_NE(button_with_text(window, "Open Data Conversion"), nullptr);
    EXPECT_NE(button_with_text(window, "Open Peak Integration"), nullptr);
}

TEST(MainWindow, CardsAndBackButtonsSwitchViews) {
    ElutraMainWindow window;
    window.show();
    // Compares all three flags, so a switch that shows the new view but leaves the old one visible
    // still fails.
    const auto is = [&](Visibility expected) {
        const Visibility actual = visibility(window);
        return actual.dashboard == expected.dashboard && actual.conversion == expected.conversion &&
               actual.integration == expected.integration;
    };
    EXPECT_TRUE(is({true, false, false}));

    QTest::mouseClick(button_with_text(window, "Open Data Conversion"), Qt::LeftButton);
    EXPECT_TRUE(is({false, true, false}));
    // Searching inside the conversion page picks that page's own back button.
    QTest::mouseClick(button_with_text(*window.data_conversion_page, "Back to Dashboard"), Qt::LeftButton);
    EXPECT_TRUE(is({true, false, false}));

    QTest::mouseClick(button_with_text(window, "Open Peak Integration"), Qt::LeftButton);
    EXPECT_TRUE(is({false, false, true}));
    // Title and subtitle stay in every view.
    EXPECT_TRUE(window.findChild<QLabel*>("appTitle")->isVisible());
    EXPECT_TRUE(window.findChild<QLabel*>("appSubtitle")->isVisible());
}

// Switching views must hide pages, not rebuild them. The line edit pointer taken before any switch
// keeps its text, and the log keeps its appended line, after several round trips through the other
// views.
TEST(MainWindow, PagesKeepTheirStateWhileHidden) {
    ElutraMainWindow window;
    window.show();
    // The pointer is taken once, so the final checks also prove the same widget instance is shown
    // again.
    QLineEdit* field = window.data_conversion_page->input_edit;
    window.show_data_conversion();
    field->setText("/data/run 7");
    window.show_dashboard();
    window.show_peak_integration();
    window.show_data_conversion();
    window.data_conversion_page->log->appendPlainText("HPLC conversion exported 2 file(s) to /out.");
    window.show_dashboard();
    window.show_data_conversion();
    EXPECT_EQ(field->text(), "/data/run 7");
    EXPECT_EQ(window.data_conversion_page->log->toPlainText(), "HPLC conversion exported 2 file(s) to /out.");
    EXPECT_TRUE(field->isVisible());
}

TEST(ModulePage, HeaderTitleAndDescription) {
    int back_calls = 0;
    // The third argument is the back callback, and one click must call it exactly once.
    ModulePage page("Data Conversion", "Convert things.", [&] { ++back_calls; });
    EXPECT_EQ(page.findChild<QLabel*>("pageTitle")->text(), "Data Conversion");
    const auto* description = page.findChild<QLabel*>("pageDescription");
    EXPECT_EQ(description->text(), "Convert things.");
    EXPECT_TRUE(description->wordWrap());
    QTest::mouseClick(button_with_text(page, "Back to Dashboard"), Qt::LeftButton);
    EXPECT_EQ(back_calls, 1);
}

// With an application already running, main is expected to configure it and return 0 at once
// instead of blocking in an event loop. It leaves one visible main window behind.
TEST(Application, ReusesAnExistingApplicationWithoutBlocking) {
    ASSERT_NE(QApplication::instance(), nullptr);
    // The host name and empty style sheet are set first, so the checks below prove main overwrote
    // them.
    QApplication::setApplicationName("host");
    qApp->setStyleSheet("");
    int argc = 1;
    // argv is built from a writable char array and ends with a null entry, as main's argument form
    // expects.
    char program[] = "elutra";
    char* argv[] = {program, nullptr};
    EXPECT_EQ(elutra::gui::main(argc, argv), 0);
    EXPECT_EQ(QApplication::applicationName(), "Elutra");
    EXPECT_EQ(qApp->styleSheet(), APP_STYLE);
    int windows = 0;
    for (auto* widget : QApplication::topLevelWidgets()) {
        if (auto* window = qobject_cast<ElutraMainWindow*>(widget); window && window->isVisible()) {
            ++windows;
            window->close();  // deletes itself
        }
    }
    // Exactly one visible main window was found and closed here, so none is left for later tests.
    EXPECT_EQ(windows, 1);
}

}  // namespace
}  // namespace elutra::gui
