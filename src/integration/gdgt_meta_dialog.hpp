#pragma once
// The compound metadata editor: one card per compound group in a scroll area, adding
// and removing groups, Restore Defaults, and "Save && Use" with validation.

#include <QDialog>
#include <vector>

#include "integration/gdgt_meta_file.hpp"

class QVBoxLayout;

namespace elutra::integration {

class GroupWidget;

class GdgtMetaDialog : public QDialog {
    Q_OBJECT

public:
    GdgtMetaDialog(std::vector<GroupRecord> groups, std::vector<GroupRecord> default_groups,
                   QWidget* parent = nullptr);

    void _build_group_widgets(const std::vector<GroupRecord>& records);
    void add_group();
    void _on_remove_group(GroupWidget* card);
    // Only the cards change; nothing is written until "Save && Use".
    void restore_defaults();
    // Accepts with every card's record, or shows "Invalid configuration" and stays open.
    void on_accept();
    [[nodiscard]] const std::vector<GroupRecord>& get_groups_data() const { return _groups_data; }

    std::vector<GroupWidget*> group_widgets;
    QVBoxLayout* groups_layout = nullptr;

private:
    GroupWidget* _new_card(const GroupRecord& record, bool hide_enable);

    std::vector<GroupRecord> _groups_data;
    std::vector<GroupRecord> _default_groups_data;
};

}  // namespace elutra::integration
