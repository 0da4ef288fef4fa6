/*
 * These tests cover the Qt editor for compound groups. GdgtMetaDialog builds one GroupWidget card
 * per GroupRecord, and get_groups_data and to_group_data read the edited fields back into records.
 * edit_gdgt_meta_qt loads the saved file, creating it from the defaults when missing, runs the
 * dialog modally, and returns the enabled groups of whatever file is saved afterwards. The helpers
 * find buttons by label and type through QTest, so edits arrive as key and mouse events.
 * when_modal drives a modal box once it opens. The fixture points the data folder at a temp copy
 * of the default JSON.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QVBoxLayout>
#include <filesystem>

#include "integration/gdgt_meta_dialog.hpp"
#include "integration/gdgt_meta_editor.hpp"
#include "integration/gdgt_meta_file.hpp"
#include "integration/group_widget.hpp"
#include "io/data_paths.hpp"
#include "io/error.hpp"
#include "io/text_file.hpp"
#include "modal_driver.hpp"
#include "temp_folder.hpp"

namespace elutra::integration {
namespace {
namespace fs = std::filesystem;
using testing::TempFolder;
using testing::when_modal;

// Searches every descendant push button and returns the first whose text matches exactly, or
// nullptr. Labels are compared with Qt's doubled ampersand, hence "Save && Use".
QPushButton* button_with_text(const QWidget& root, const QString& text) {
    for (auto* button : root.findChildren<QPushButton*>()) {
        if (button->text() == text) {
            return button;
        }
    }
    return nullptr;
}

// A failed ASSERT in this void helper returns only from the helper, so the calling test continues.
void click(const QWidget& root, const QString& text) {
    QPushButton* button = button_with_text(root, text);
    ASSERT_NE(button, nullptr) << text.toStdString();
    QTest::mouseClick(button, Qt::LeftButton);
}

// Typing over the selected text replaces it. An empty string types nothing, so Delete is needed to
// clear the selection.
void replace_text(QLineEdit* edit, const QString& text) {
    edit->selectAll();
    QTest::keyClicks(edit, text);
    if (text.isEmpty()) {
        QTest::keyClick(edit, Qt::Key_Delete);
    }
}

// Collects the names in set order so whole lists can be compared.
std::vector<std::string> group_names(const model::GdgtMetaSet& set) {
    std::vector<std::string> result;
    for (std::size_t i = 0; i < set.size(); ++i) {
        result.push_back(set.group_name(i));
    }
    return result;
}

// Matches on the current text of each card's name field and returns the first match or nullptr.
GroupWidget* card_named(const GdgtMetaDialog& dialog, const QString& name) {
    for (auto* card : dialog.group_widgets) {
        if (card->name_edit->text() == name) {
            return card;
        }
    }
    return nullptr;
}

// The factory defaults of the program in a temp data folder; no saved groups yet.
class Editor : public ::testing::Test {
protected:
    TempFolder data;
    const std::vector<std::string> default_names{"Standard", "isoGDGTs", "brGDGTs", "OH-GDGTs"};

    // Redirecting the data folder makes gdgt_meta_path and gdgt_meta_default_path resolve inside
    // the temp folder. TearDown clears it so later tests do not use the removed folder.
    void SetUp() override {
        fs::copy_file(fs::path(ELUTRA_SOURCE_DIR) / "data" / "gdgt_meta_default.json",
                      data.path() / "gdgt_meta_default.json");
        io::set_data_folder(data.path());
    }
    void TearDown() override { io::set_data_folder({}); }

    static std::vector<GroupRecord> default_records() { return json_to_groups(load_gdgt_default_json()); }
    static std::string saved_text() { return io::read_text_file(gdgt_meta_path()); }
};

// The iso record gets an integral start and a real end, and a fifth disabled record gets an empty
// window. These checks show that the integer flag and the empty-window text both survive into the
// fields.
TEST_F(Editor, CardsShowEveryGroupWithItsWindowAndTraces) {
    auto records = default_records();
    records[1].window = {io::Number::integral(20), io::Number(20.0)};
    records.push_back({"Off", false, {}, {{"1", "x"}}});
    GdgtMetaDialog dialog(records, default_records());
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Elutra \u2013 GDGT Settings"));
    EXPECT_EQ(dialog.size(), QSize(900, 600));
    EXPECT_NE(button_with_text(dialog, "+ Add GDGT type"), nullptr);
    EXPECT_NE(button_with_text(dialog, "Restore Defaults"), nullptr);
    EXPECT_NE(button_with_text(dialog, "Save && Use"), nullptr);
    EXPECT_EQ(button_with_text(dialog, "Cancel"), nullptr);

    ASSERT_EQ(dialog.group_widgets.size(), 5u);
    const GroupWidget& first = *dialog.group_widgets[0];
    EXPECT_EQ(first.enable_cb, nullptr);  // the reference group is always used
    EXPECT_EQ(first.name_edit->text(), "Standard");
    EXPECT_EQ(first.min_edit->text(), "10");
    EXPECT_EQ(first.styleSheet(), "QGroupBox { border: 1px solid #3B4954; border-radius: 6px; margin-top: 8px; "
                                  "background-color: #c2c5aa; }");
    const GroupWidget& iso = *dialog.group_widgets[1];
    ASSERT_NE(iso.enable_cb, nullptr);
    EXPECT_TRUE(iso.enable_cb->isChecked());
    EXPECT_EQ(iso.min_edit->text(), "20");    // stored as an integer
    EXPECT_EQ(iso.max_edit->text(), "20.0");  // stored as a real
    // A trace with two labels shows them joined by ", " in one row.
    ASSERT_EQ(iso.trace_rows.size(), 5u);
    EXPECT_EQ(iso.trace_rows[4].trace_id_edit->text(), "1292");
    EXPECT_EQ(iso.trace_rows[4].label_edit->text(), "GDGT-4, GDGT-4'");
    EXPECT_EQ(iso.trace_rows[4].label_edit->placeholderText(), "Label (e.g., IIIa, IIIa'', IIIa')");
    const GroupWidget& off = *dialog.group_widgets[4];
    EXPECT_FALSE(off.enable_cb->isChecked());
    EXPECT_EQ(off.min_edit->text(), "0.0");  // an empty window shows as [0.0, 0.0]
    EXPECT_EQ(off.max_edit->text(), "0.0");
    const QPushButton* remove = button_with_text(off, QString::fromUtf8("\u2715"));
    ASSERT_NE(remove, nullptr);
    EXPECT_EQ(remove->maximumWidth(), 32);
    EXPECT_EQ(remove->styleSheet(), "QPushButton { font-weight: bold; background-color: #3B4954; color: #F7ECE1; }");
    EXPECT_EQ(iso.min_edit->maximumWidth(), 80);
    EXPECT_EQ(iso.trace_rows[0].trace_id_edit->maximumWidth(), 120);
    EXPECT_EQ(dialog.groups_layout->contentsMargins(), QMargins(8, 8, 8, 8));
    EXPECT_EQ(dialog.groups_layout->spacing(), 12);
    // The groups end with one stretch.
    EXPECT_EQ(dialog.groups_layout->count(), 6);
    EXPECT_NE(dialog.groups_layout->itemAt(5)->spacerItem(), nullptr);
}

// A new card is named after the card count once it is added: four cards gives NewGDGT_5. Removing
// one card and adding again reuses that name, so two cards share it when saved.
TEST_F(Editor, AddingAndRemovingGroupsNamesThemByCount) {
    GdgtMetaDialog dialog(default_records(), default_records());
    dialog.show();
    click(dialog, "+ Add GDGT type");
    ASSERT_EQ(dialog.group_widgets.size(), 5u);
    GroupWidget& added = *dialog.group_widgets[4];
    EXPECT_EQ(added.name_edit->text(), "NewGDGT_5");
    ASSERT_NE(added.enable_cb, nullptr);
    EXPECT_TRUE(added.enable_cb->isChecked());
    EXPECT_EQ(added.min_edit->text(), "0.0");
    ASSERT_EQ(added.trace_rows.size(), 1u);
    EXPECT_EQ(added.trace_rows[0].trace_id_edit->text(), "new_trace");
    EXPECT_EQ(added.trace_rows[0].label_edit->text(), "New Label");
    EXPECT_EQ(dialog.groups_layout->indexOf(&added), 4);  // before the trailing stretch

    // Removing the first card is allowed; the count drops, so the next name repeats.
    click(*dialog.group_widgets[0], QString::fromUtf8("\u2715"));
    ASSERT_EQ(dialog.group_widgets.size(), 4u);
    EXPECT_EQ(dialog.group_widgets[0]->name_edit->text(), "isoGDGTs");
    EXPECT_EQ(dialog.groups_layout->count(), 5);
    click(dialog, "+ Add GDGT type");
    EXPECT_EQ(dialog.group_widgets[4]->name_edit->text(), "NewGDGT_5");
    // Only the later duplicate gets start 7, which lets the saved content show which card won.
    replace_text(dialog.group_widgets[4]->min_edit, "7");

    click(dialog, "Save && Use");
    ASSERT_EQ(dialog.result(), QDialog::Accepted);
    const GdgtMetaContent content = groups_to_json(dialog.get_groups_data());
    ASSERT_EQ(content.groups.size(), 4u);
    EXPECT_EQ(content.groups[3].name, "NewGDGT_5");
    EXPECT_EQ(content.groups[3].window.start.value, 7.0);  // the later group under the name wins
}

// This card has no enable box, so its record is saved as enabled. A new trace row is named from
// the row count, e.g. new_trace_4 for the fourth row.
TEST_F(Editor, TraceRowsAreAddedRemovedAndCleanedOnSave) {
    GroupRecord record{"  ", true, {}, {{"1050", "IIIa"}, {"1048", "IIIb"}, {"1046", "IIIc"}}};
    GroupWidget card(record, nullptr, true);
    card.show();
    click(card, "+ Add trace");
    ASSERT_EQ(card.trace_rows.size(), 4u);
    EXPECT_EQ(card.trace_rows[3].trace_id_edit->text(), "new_trace_4");
    EXPECT_EQ(card.trace_rows[3].label_edit->text(), "New Label");

    QWidget* second_row = card.trace_rows[1].row;
    click(*second_row, QString::fromUtf8("\u2715"));
    ASSERT_EQ(card.trace_rows.size(), 3u);
    EXPECT_EQ(card.traces_layout->indexOf(second_row), -1);

    // After these edits, row 0 has no label, and rows 1 and 2 both name 1022 (row 1 with spaces
    // around it). Only {"1022", "Ib"} is saved, so the unlabelled row is dropped and the later row
    // with a repeated id replaces the earlier. The bounds " 1e1 " and "-inf" parse as 10 (a real)
    // and negative infinity.
    replace_text(card.trace_rows[0].label_edit, "");              // a cleared label is not saved
    replace_text(card.trace_rows[1].trace_id_edit, " 1022 ");     // was 1046
    replace_text(card.trace_rows[1].label_edit, " Ia , Ia' ");
    replace_text(card.trace_rows[2].trace_id_edit, "1022");       // repeats 1022
    replace_text(card.trace_rows[2].label_edit, "Ib");
    replace_text(card.min_edit, " 1e1 ");
    replace_text(card.max_edit, "-inf");

    const GroupRecord saved = card.to_group_data();
    EXPECT_EQ(saved.name, "  ");  // a blank name falls back to the card's own record
    EXPECT_TRUE(saved.enabled);   // no "Enable" box
    EXPECT_EQ(saved.window.start.value, 10.0);
    EXPECT_FALSE(saved.window.start.integer);
    EXPECT_EQ(saved.window.end.value, -std::numeric_limits<double>::infinity());
    using Traces = std::vector<std::pair<std::string, std::string>>;
    EXPECT_EQ(saved.traces, (Traces{{"1022", "Ib"}}));
}

// Each bad max text raises ValueError naming the group. "nan" is rejected even though "-inf" is
// accepted above.
TEST_F(Editor, WindowBoundsMustBeNumbers) {
    for (const QString bad : {"abc", "", "1,5", "nan", "12x"}) {
        GroupWidget card({"isoGDGTs", true, {}, {}});
        card.max_edit->setText(bad);
        try {
            (void)card.to_group_data();
            ADD_FAILURE() << "accepted " << bad.toStdString();
        } catch (const ValueError& error) {
            EXPECT_STREQ(error.what(), "Invalid RT window for group 'isoGDGTs'");
        }
    }
}

// Return in a name field must neither add a card or row nor close the dialog. Four cards with 18
// rows in total, and a visible dialog, show that no button fired. The dialog is made active so the
// focused field gets the key.
TEST_F(Editor, EnterInAFieldPressesNoButton) {
    GdgtMetaDialog dialog(default_records(), default_records());
    dialog.show();
    QApplication::setActiveWindow(&dialog);
    QLineEdit* name = dialog.group_widgets[1]->name_edit;
    name->setFocus();
    QTest::keyClick(name, Qt::Key_Return);
    QApplication::processEvents();
    ASSERT_EQ(dialog.group_widgets.size(), 4u);
    std::size_t rows = 0;
    for (const auto* card : dialog.group_widgets) {
        rows += card->trace_rows.size();
    }
    EXPECT_EQ(rows, 18u);
    EXPECT_TRUE(dialog.isVisible());
}

// The message box opens modally inside the click, so its handler is registered first. Without the
// handler, the click would block.
TEST_F(Editor, InvalidWindowKeepsTheDialogOpenWithAMessage) {
    GdgtMetaDialog dialog(default_records(), default_records());
    dialog.show();
    replace_text(card_named(dialog, "isoGDGTs")->min_edit, "abc");
    QString title;
    QString text;
    when_modal<QMessageBox>([&](QMessageBox& box) {
        title = box.windowTitle();
        text = box.text();
        EXPECT_EQ(box.icon(), QMessageBox::Critical);
        box.accept();
    });
    click(dialog, "Save && Use");
    EXPECT_EQ(title, "Invalid configuration");
    EXPECT_EQ(text, "Invalid RT window for group 'isoGDGTs'");
    EXPECT_TRUE(dialog.isVisible());
    EXPECT_NE(dialog.result(), QDialog::Accepted);
    // The dialog's record for the group keeps its earlier value instead of the rejected text.
    EXPECT_EQ(dialog.get_groups_data()[1].window.start.value, 0.0);  // nothing taken over
}

// With no saved file, the file is written from the defaults before the dialog runs. The default
// groups are returned, not the get_gdgt("1") set that was passed in, even though the dialog is
// only closed.
TEST_F(Editor, MissingSavedFileIsCreatedFromDefaultsEvenWhenClosed) {
    ASSERT_FALSE(fs::exists(gdgt_meta_path()));
    when_modal<GdgtMetaDialog>([](GdgtMetaDialog& dialog) {
        EXPECT_TRUE(dialog.isModal());
        dialog.close();
    });
    const model::GdgtMetaSet result = edit_gdgt_meta_qt(model::get_gdgt("1"));
    EXPECT_EQ(group_names(result), default_names);
    ASSERT_TRUE(fs::exists(gdgt_meta_path()));
    EXPECT_EQ(saved_text(), gdgt_meta_text(load_gdgt_default_json()));
}

// The saved file has iso start 1.5 and the passed set has 9.0. Escape discards the typed 3, and
// the result comes from the file, which stays byte-for-byte the same.
TEST_F(Editor, ClosingReturnsTheSavedGroupsNotTheInitialSet) {
    GdgtMetaContent saved = load_gdgt_default_json();
    saved.groups[1].window = {io::Number(1.5), io::Number(2.5)};
    save_gdgt_meta_json(saved);
    model::GdgtMetaSet initial = json_to_gdgt_meta(saved);
    initial.window[1] = {io::Number(9.0), io::Number(9.5)};  // moved in memory only

    when_modal<GdgtMetaDialog>([](GdgtMetaDialog& dialog) {
        replace_text(dialog.group_widgets[1]->min_edit, "3");  // discarded with the dialog
        QTest::keyClick(&dialog, Qt::Key_Escape);
    });
    const model::GdgtMetaSet result = edit_gdgt_meta_qt(initial);
    ASSERT_EQ(result.size(), 4u);
    EXPECT_EQ(result.window[1].start.value, 1.5);
    EXPECT_EQ(saved_text(), gdgt_meta_text(saved));
}

// Restore Defaults refills the cards with the four defaults but writes nothing, so closing returns
// the saved Standard and Mine groups and leaves the file text unchanged.
TEST_F(Editor, RestoreDefaultsThenCloseLeavesTheSavedFile) {
    GdgtMetaContent saved;
    saved.groups.push_back({"Standard", true, {io::Number(1.0), io::Number(2.0)}, {{"744", "Standard"}}});
    saved.groups.push_back({"Mine", true, {io::Number(3.0), io::Number(4.0)}, {{"5", "X"}}});
    save_gdgt_meta_json(saved);
    const std::string before = saved_text();

    std::size_t cards_after_restore = 0;
    when_modal<GdgtMetaDialog>([&](GdgtMetaDialog& dialog) {
        click(dialog, "Restore Defaults");
        cards_after_restore = dialog.group_widgets.size();
        EXPECT_EQ(dialog.group_widgets[1]->name_edit->text(), "isoGDGTs");
        dialog.close();
    });
    const model::GdgtMetaSet result = edit_gdgt_meta_qt(model::get_gdgt("4"));
    EXPECT_EQ(cards_after_restore, 4u);
    EXPECT_EQ(group_names(result), (std::vector<std::string>{"Standard", "Mine"}));
    EXPECT_EQ(saved_text(), before);
}

// Saving after a restore writes the defaults, and they become both the returned set and the new
// file content.
TEST_F(Editor, RestoreDefaultsThenSaveWritesTheDefaults) {
    GdgtMetaContent saved;
    saved.groups.push_back({"Mine", true, {io::Number(3.0), io::Number(4.0)}, {{"5", "X"}}});
    save_gdgt_meta_json(saved);
    when_modal<GdgtMetaDialog>([](GdgtMetaDialog& dialog) {
        click(dialog, "Restore Defaults");
        click(dialog, "Save && Use");
    });
    const model::GdgtMetaSet result = edit_gdgt_meta_qt(model::get_gdgt("4"));
    EXPECT_EQ(group_names(result), default_names);
    EXPECT_EQ(group_names(json_to_gdgt_meta(load_gdgt_meta_json())), default_names);
}

// The unticked group is written with "checked": false and its new max of 36.5, but it is left out
// of the returned set.
TEST_F(Editor, UntickedGroupIsSavedButNotReturned) {
    when_modal<GdgtMetaDialog>([](GdgtMetaDialog& dialog) {
        GroupWidget* iso = card_named(dialog, "isoGDGTs");
        ASSERT_NE(iso, nullptr);
        QTest::mouseClick(iso->enable_cb, Qt::LeftButton);
        replace_text(iso->max_edit, "36.5");
        click(dialog, "Save && Use");
    });
    const model::GdgtMetaSet result = edit_gdgt_meta_qt(model::get_gdgt("4"));
    EXPECT_EQ(group_names(result), (std::vector<std::string>{"Standard", "brGDGTs", "OH-GDGTs"}));
    const auto groups = json_to_groups(load_gdgt_meta_json());
    ASSERT_EQ(groups.size(), 4u);
    EXPECT_EQ(groups[1].name, "isoGDGTs");
    EXPECT_FALSE(groups[1].enabled);
    EXPECT_EQ(groups[1].window.end.value, 36.5);
    EXPECT_NE(saved_text().find("\"checked\": false"), std::string::npos);
}

TEST_F(Editor, UnreadableFilesFailBeforeAnyDialog) {
    // No dialog may open in these cases: none is driven, so one would hang until ctest's limit.
    fs::remove(gdgt_meta_default_path());
    // With no default file there is nothing to build from: FileNotFound is raised and no saved
    // file is created.
    EXPECT_THROW(edit_gdgt_meta_qt(model::get_gdgt("4")), FileNotFound);
    EXPECT_FALSE(fs::exists(gdgt_meta_path()));

    // A minimal default file is written so that the parse error can only come from the truncated
    // saved file.
    io::write_file_atomically(gdgt_meta_default_path(), "{\"Standard\": {\"window\": [1, 2]}}");
    io::write_file_atomically(gdgt_meta_path(), "{\"Standard\": ");
    EXPECT_THROW(edit_gdgt_meta_qt(model::get_gdgt("4")), ParseError);
}

}  // namespace
}  // namespace elutra::integration
