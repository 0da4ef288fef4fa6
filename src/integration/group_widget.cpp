/*
 * Builds the editor card for one group record and reads it back. The constructor lays out a header
 * row (an optional Enable box, the name field and a delete button that emits remove_me), a row
 * with the RT min and max fields, one row per trace and an add button. Trace rows are kept in
 * trace_rows in display order, and removing one takes it out of that list. to_group_data turns the
 * current field texts back into a GroupRecord. It falls back on the stored record when the name is
 * blank and throws when a bound does not parse.
 */
#include "integration/group_widget.hpp"

#include <QCheckBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>

#include "integration/console_answers.hpp"
#include "io/text.hpp"
#include "io/error.hpp"
#include "io/number.hpp"

namespace elutra::integration {
namespace {

// The same cross glyph labels both the group's delete button and each trace row's delete button.
const QString kDeleteText = QStringLiteral("\u2715");

QString window_bound_text(const io::Number& bound) { return QString::fromStdString(io::format_number(bound)); }

QLineEdit* bound_edit(const QString& text) {
    auto* edit = new QLineEdit(text);
    edit->setMaximumWidth(80);
    return edit;
}

// Used for names, trace ids and labels, so surrounding blanks in a field never count as content.
std::string trimmed_text(const QLineEdit* edit) { return std::string(io::trim(edit->text().toStdString())); }

}  // namespace

QPushButton* editor_button(const QString& text) {
    auto* button = new QPushButton(text);
    button->setAutoDefault(false);
    return button;
}

GroupWidget::GroupWidget(GroupRecord record, QWidget* parent, bool hide_enable)
    : QGroupBox(parent), _data(std::move(record)) {
    setTitle(QString());
    auto* layout = new QVBoxLayout(this);

    auto* header = new QHBoxLayout();
    // When hidden, enable_cb stays null, and to_group_data reads a null box as enabled.
    if (!hide_enable) {
        enable_cb = new QCheckBox(QStringLiteral("Enable"));
        enable_cb->setChecked(_data.enabled);
        header->addWidget(enable_cb);
    }
    name_edit = new QLineEdit(QString::fromStdString(_data.name));
    header->addWidget(name_edit, 1);
    auto* delete_button = editor_button(kDeleteText);
    delete_button->setMaximumWidth(32);
    delete_button->setStyleSheet(
        QStringLiteral("QPushButton { font-weight: bold; background-color: #3B4954; color: #F7ECE1; }"));
    // The card passes itself so its owner can remove it; nothing here deletes the card.
    connect(delete_button, &QPushButton::clicked, this, [this] { emit remove_me(this); });
    header->addWidget(delete_button);
    layout->addLayout(header);

    auto* window_row = new QHBoxLayout();
    min_edit = bound_edit(window_bound_text(_data.window.start));
    max_edit = bound_edit(window_bound_text(_data.window.end));
    window_row->addWidget(new QLabel(QStringLiteral("RT min:")));
    window_row->addWidget(min_edit);
    window_row->addSpacing(12);
    window_row->addWidget(new QLabel(QStringLiteral("RT max:")));
    window_row->addWidget(max_edit);
    window_row->addStretch();
    layout->addLayout(window_row);

    traces_layout = new QVBoxLayout();
    layout->addLayout(traces_layout);
    for (const auto& [trace_id, label] : _data.traces) {
        _add_trace_row(QString::fromStdString(trace_id), QString::fromStdString(label));
    }

    auto* add_row = new QHBoxLayout();
    add_row->addStretch();
    auto* add_button = editor_button(QStringLiteral("+ Add trace"));
    connect(add_button, &QPushButton::clicked, this, &GroupWidget::add_new_trace);
    add_row->addWidget(add_button);
    layout->addLayout(add_row);

    setStyleSheet(QStringLiteral("QGroupBox { border: 1px solid #3B4954; border-radius: 6px; margin-top: 8px; "
                                 "background-color: #c2c5aa; }"));
}

void GroupWidget::_add_trace_row(const QString& trace_id, const QString& label) {
    auto* row = new QWidget();
    auto* row_layout = new QHBoxLayout(row);
    row_layout->setContentsMargins(0, 0, 0, 0);
    auto* id_edit = new QLineEdit(trace_id);
    id_edit->setPlaceholderText(QStringLiteral("Trace ID"));
    id_edit->setMaximumWidth(120);
    auto* label_edit = new QLineEdit(label);
    label_edit->setPlaceholderText(QStringLiteral("Label (e.g., IIIa, IIIa'', IIIa')"));
    auto* delete_button = editor_button(kDeleteText);
    delete_button->setMaximumWidth(32);
    // The lambda captures the row widget rather than an index, so deleting an earlier row never
    // makes a later button remove the wrong one.
    connect(delete_button, &QPushButton::clicked, this, [this, row] { _remove_trace_row(row); });
    row_layout->addWidget(id_edit);
    row_layout->addWidget(label_edit, 1);
    row_layout->addWidget(delete_button);
    traces_layout->addWidget(row);
    trace_rows.push_back({row, id_edit, label_edit});
}

void GroupWidget::add_new_trace() {
    // The default id is the current row count plus one. For example, with rows new_trace_1 and
    // new_trace_2, deleting the first and adding yields new_trace_2 again, and to_group_data then
    // merges the two.
    _add_trace_row(QStringLiteral("new_trace_%1").arg(trace_rows.size() + 1), QStringLiteral("New Label"));
}

void GroupWidget::_remove_trace_row(QWidget* row) {
    // The row leaves trace_rows first, so to_group_data stops reading it at once. deleteLater
    // defers destruction until control returns to the event loop, because the click of the row's
    // own button is still being delivered.
    std::erase_if(trace_rows, [row](const TraceRow& entry) { return entry.row == row; });
    row->setParent(nullptr);
    row->deleteLater();
}

GroupRecord GroupWidget::to_group_data() const {
    GroupRecord record;
    record.name = trimmed_text(name_edit);
    // A blank name falls back on the record's name, or on "GDGT" when that is blank too.
    if (record.name.empty()) {
        record.name = _data.name.empty() ? "GDGT" : _data.name;
    }
    const auto start = parse_real_answer(min_edit->text().toStdString());
    const auto end = parse_real_answer(max_edit->text().toStdString());
    // Only a parse failure throws here; the two bounds are kept in the order they were typed.
    if (!start || !end) {
        throw ValueError("Invalid RT window for group '" + record.name + "'");
    }
    record.window = {io::Number(*start), io::Number(*end)};
    for (const auto& row : trace_rows) {
        std::string trace_id = trimmed_text(row.trace_id_edit);
        std::string label = trimmed_text(row.label_edit);
        // Rows with a blank id or a blank label are dropped without a message.
        if (trace_id.empty() || label.empty()) {
            continue;
        }
        // A repeated trace id keeps its first position but takes the later label. For example,
        // rows (A,x), (B,y), (A,z) give [(A,z), (B,y)].
        const auto existing = std::find_if(record.traces.begin(), record.traces.end(),
                                           [&](const auto& trace) { return trace.first == trace_id; });
        if (existing != record.traces.end()) {
            existing->second = std::move(label);
        } else {
            record.traces.emplace_back(std::move(trace_id), std::move(label));
        }
    }
    record.enabled = enable_cb == nullptr || enable_cb->isChecked();
    return record;
}

}  // namespace elutra::integration
