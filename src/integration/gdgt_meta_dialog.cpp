/*
 * Shows the compound groups as editable cards and gives back their records on save. group_widgets
 * holds the cards in layout order and is what on_accept reads. groups_layout holds the same cards
 * followed by one stretch, and new cards go in front of it. _groups_data is the starting point for
 * the cards and, after an accepted save, the result.
 */
#include "integration/gdgt_meta_dialog.hpp"

#include <QHBoxLayout>
#include <QMessageBox>
#include <QPushButton>
#include <QScrollArea>
#include <QVBoxLayout>

#include "integration/group_widget.hpp"
#include "io/error.hpp"

namespace elutra::integration {
namespace {

// Detached at once so layouts and searches no longer see it; deleted once control is
// back in the event loop, which may be inside the card's own click handler.
void discard(QWidget* widget) {
    widget->setParent(nullptr);
    widget->deleteLater();
}

}  // namespace

GdgtMetaDialog::GdgtMetaDialog(std::vector<GroupRecord> groups, std::vector<GroupRecord> default_groups,
                               QWidget* parent)
    : QDialog(parent), _groups_data(std::move(groups)), _default_groups_data(std::move(default_groups)) {
    setWindowTitle(QStringLiteral("Elutra \u2013 GDGT Settings"));
    resize(900, 600);

    auto* main_layout = new QVBoxLayout(this);
    auto* scroll = new QScrollArea();
    scroll->setWidgetResizable(true);
    auto* content = new QWidget();
    groups_layout = new QVBoxLayout(content);
    groups_layout->setContentsMargins(8, 8, 8, 8);
    groups_layout->setSpacing(12);
    scroll->setWidget(content);
    // Stretch factor 1 gives the scroll area all the height the footer does not use.
    main_layout->addWidget(scroll, 1);
    _build_group_widgets(_groups_data);

    auto* footer = new QHBoxLayout();
    auto* add_button = editor_button(QStringLiteral("+ Add GDGT type"));
    auto* restore_button = editor_button(QStringLiteral("Restore Defaults"));
    // "&&" shows as one ampersand; a single "&" would mark a keyboard shortcut.
    auto* save_button = editor_button(QStringLiteral("Save && Use"));
    connect(add_button, &QPushButton::clicked, this, &GdgtMetaDialog::add_group);
    connect(restore_button, &QPushButton::clicked, this, &GdgtMetaDialog::restore_defaults);
    connect(save_button, &QPushButton::clicked, this, &GdgtMetaDialog::on_accept);
    footer->addWidget(add_button);
    footer->addWidget(restore_button);
    footer->addStretch();
    footer->addWidget(save_button);
    main_layout->addLayout(footer);
}

GroupWidget* GdgtMetaDialog::_new_card(const GroupRecord& record, bool hide_enable) {
    auto* card = new GroupWidget(record, nullptr, hide_enable);
    connect(card, &GroupWidget::remove_me, this, &GdgtMetaDialog::_on_remove_group);
    group_widgets.push_back(card);
    return card;
}

void GdgtMetaDialog::_build_group_widgets(const std::vector<GroupRecord>& records) {
    // Empties the layout whole, trailing stretch included, since takeAt(0) hands back each item in
    // turn; the rebuild then adds a fresh stretch.
    while (QLayoutItem* item = groups_layout->takeAt(0)) {
        if (QWidget* widget = item->widget()) {
            discard(widget);
        }
        delete item;
    }
    group_widgets.clear();
    for (std::size_t i = 0; i < records.size(); ++i) {
        // Only the first card gets hide_enable true.
        groups_layout->addWidget(_new_card(records[i], i == 0));
    }
    groups_layout->addStretch();
}

void GdgtMetaDialog::add_group() {
    GroupRecord record;
    // Named from the card count, so with three cards the new one is NewGDGT_4.
    record.name = "NewGDGT_" + std::to_string(group_widgets.size() + 1);
    record.traces = {{"new_trace", "New Label"}};
    // count() - 1 places the card before the stretch, so the cards stay packed at the top.
    groups_layout->insertWidget(groups_layout->count() - 1, _new_card(record, false));
}

void GdgtMetaDialog::_on_remove_group(GroupWidget* card) {
    // Dropped from group_widgets first so on_accept no longer collects it.
    std::erase(group_widgets, card);
    discard(card);
}

void GdgtMetaDialog::restore_defaults() {
    // Cards added or edited since the dialog opened are replaced by the defaults.
    _groups_data = _default_groups_data;
    _build_group_widgets(_groups_data);
}

void GdgtMetaDialog::on_accept() {
    std::vector<GroupRecord> records;
    records.reserve(group_widgets.size());
    try {
        // A ValueError from any card leaves _groups_data as it was and the dialog open.
        for (const auto* card : group_widgets) {
            records.push_back(card->to_group_data());
        }
    } catch (const ValueError& error) {
        QMessageBox::critical(this, QStringLiteral("Invalid configuration"), QString::fromStdString(error.what()));
        return;
    }
    _groups_data = std::move(records);
    accept();
}

}  // namespace elutra::integration
