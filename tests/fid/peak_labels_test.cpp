/*
 * Drives the peak label dialog through its two text fields and its Save button. A callback passed
 * to the editor records every message box, so the tests can check which message was raised and
 * what reached the file. The fields are filled from the file, or from defaults when keys are
 * missing. Save parses them and then either writes the file and accepts the dialog, or refuses and
 * leaves both file and fields alone.
 */
#include "fid/window/peak_labels.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include <filesystem>

#include "io/error.hpp"
#include "io/text_file.hpp"

namespace elutra::fid {
namespace {

namespace fs = std::filesystem;

// One message box the editor asked for, in the order it asked.
struct Shown {
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    std::string title;
    std::string text;
};

// An editor whose message boxes are recorded instead of shown.
struct EditorFixture {
    // The lambda captures this and appends to shown, which is declared before editor so it exists
    // before the editor can call back.
    explicit EditorFixture(fs::path label_file)
        : path(std::move(label_file)),
          editor(path, [this](QWidget*, QMessageBox::Icon icon, const std::string& title, const std::string& text) {
              shown.push_back({icon, title, text});
          }) {}
    // Sets both fields as a user would type them and clicks Save, which leads to exactly one
    // recorded message in each case below.
    void save(const QString& labels, const QString& limits) {
        editor.labels_edit()->setText(labels);
        editor.limits_edit()->setText(limits);
        QTest::mouseClick(editor.save_button(), Qt::LeftButton);
    }
    fs::path path;
    std::vector<Shown> shown;
    PeakLabelEditor editor;
};

TEST(FidPeakLabelEditor, ShowsDefaultsAndSavesLimitsAsDoubles) {
    QTemporaryDir dir;
    EditorFixture f(fs::path(dir.path().toStdString()) / "peak_labels.json");
    EXPECT_TRUE(f.editor.labels_edit()->text().startsWith("C16, C17, C18, C19, C20Z2, C20, C21"));
    EXPECT_EQ(f.editor.limits_edit()->text(), "3, 17");
    QTest::mouseClick(f.editor.save_button(), Qt::LeftButton);
    ASSERT_EQ(f.shown.size(), 1u);
    EXPECT_EQ(f.shown[0].icon, QMessageBox::Information);
    EXPECT_EQ(f.shown[0].title, "Saved");
    EXPECT_EQ(f.shown[0].text, "Saved to " + f.path.string());
    EXPECT_EQ(f.editor.result(), QDialog::Accepted);
    // Limits typed into the field are saved as doubles, so 3 becomes 3.0 in the file.
    EXPECT_THAT(io::read_text_file(f.path), ::testing::HasSubstr("\"x limits\": [\n        3.0,\n        17.0\n"));
}

TEST(FidPeakLabelEditor, SavesWhatTheFieldsSayOrRefuses) {
    struct Case {
        QString labels;
        QString limits;
        std::optional<PeakLabelData> saved;  // none: refused
        std::string message;
    };
    // Labels are split on commas, trimmed, and empty pieces dropped: "C16,, C18 ,  " saves two
    // labels, and an empty field saves an empty list. Limits need exactly two numbers, kept in the
    // order typed; a trailing comma leaves an empty piece that is refused as not a number.
    const Case cases[] = {
        {"C16,, C18 ,  ", "3, 17", PeakLabelData{{{"C16", "C18"}}, {{3.0, 17.0}}}, "Saved to "},
        {"", "5,17", PeakLabelData{{{}}, {{5.0, 17.0}}}, "Saved to "},
        {"C1", "17, 3.5", PeakLabelData{{{"C1"}}, {{17.0, 3.5}}}, "Saved to "},
        {"C1", "3, 17, 20", std::nullopt, "Failed to save: x limits must have exactly two numbers."},
        {"C1", "3", std::nullopt, "Failed to save: x limits must have exactly two numbers."},
        {"C1", "three, 17", std::nullopt, "Failed to save: 'three' is not a number."},
        {"C1", "3, 17,", std::nullopt, "Failed to save: '' is not a number."},
    };
    for (const Case& c : cases) {
        QTemporaryDir dir;
        EditorFixture f(fs::path(dir.path().toStdString()) / "peak_labels.json");
        f.save(c.labels, c.limits);
        ASSERT_EQ(f.shown.size(), 1u) << c.limits.toStdString();
        EXPECT_THAT(f.shown[0].text, ::testing::StartsWith(c.message));
        if (c.saved) {
            EXPECT_EQ(load_peak_labels(f.path), *c.saved) << c.labels.toStdString();
            EXPECT_EQ(f.editor.result(), QDialog::Accepted);
        } else {
            EXPECT_EQ(f.shown[0].icon, QMessageBox::Critical);
            EXPECT_EQ(f.shown[0].title, "Error");
            // A refused save writes nothing, so no file appears in the fresh folder.
            EXPECT_FALSE(fs::exists(f.path));
            EXPECT_EQ(f.editor.limits_edit()->text(), c.limits) << "the fields stay as typed";
        }
    }
}

TEST(FidPeakLabelEditor, MissingKeysAndUnwritableLocation) {
    QTemporaryDir dir;
    const fs::path path = fs::path(dir.path().toStdString()) / "labels.json";
    // The file has labels but no "x limits" key, and the limits field then shows 5, 17, not the 3,
    // 17 seen when the file is missing.
    io::write_file_atomically(path, R"({"Peak Labels": ["A", "B"]})");
    EditorFixture partial(path);
    EXPECT_EQ(partial.editor.labels_edit()->text(), "A, B");
    EXPECT_EQ(partial.editor.limits_edit()->text(), "5, 17");

    // A regular file sits where the folder should be, so the write fails; the editor reports it
    // and the dialog is not accepted.
    const fs::path blocker = fs::path(dir.path().toStdString()) / "file";
    io::write_file_atomically(blocker, "x");
    EditorFixture unwritable(blocker / "peak_labels.json");
    QTest::mouseClick(unwritable.editor.save_button(), Qt::LeftButton);
    ASSERT_EQ(unwritable.shown.size(), 1u);
    EXPECT_THAT(unwritable.shown[0].text, ::testing::StartsWith("Failed to save: "));
    EXPECT_NE(unwritable.editor.result(), QDialog::Accepted);
}

}  // namespace
}  // namespace elutra::fid
