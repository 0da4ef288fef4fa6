#pragma once
// One card of the compound metadata editor: a group's name, whether it takes part,
// its retention-time window and its traces with their compound labels.

#include <QGroupBox>
#include <QString>
#include <vector>

#include "integration/gdgt_meta_file.hpp"

class QCheckBox;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace elutra::integration {

// A button of the editor. None is a default button: inside a dialog, Enter in a text
// field would otherwise press the first one, which deletes a trace or a group.
QPushButton* editor_button(const QString& text);

class GroupWidget : public QGroupBox {
    Q_OBJECT

public:
    struct TraceRow {
        QWidget* row;
        QLineEdit* trace_id_edit;
        QLineEdit* label_edit;
    };

    // hide_enable: the card of the first (reference) group has no "Enable" box and is
    // always saved as enabled.
    explicit GroupWidget(GroupRecord record, QWidget* parent = nullptr, bool hide_enable = false);

    void _add_trace_row(const QString& trace_id, const QString& label);
    void add_new_trace();
    // ValueError "Invalid RT window for group '{name}'" when a bound is not a number.
    [[nodiscard]] GroupRecord to_group_data() const;

    QCheckBox* enable_cb = nullptr;
    QLineEdit* name_edit = nullptr;
    QLineEdit* min_edit = nullptr;
    QLineEdit* max_edit = nullptr;
    QVBoxLayout* traces_layout = nullptr;
    std::vector<TraceRow> trace_rows;

signals:
    void remove_me(elutra::integration::GroupWidget* card);

private:
    void _remove_trace_row(QWidget* row);

    GroupRecord _data;
};

}  // namespace elutra::integration
