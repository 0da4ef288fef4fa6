/*
 * A module page with a data type choice, two folder rows, a keep-going check box and a read-only
 * log. The Browse buttons fill the folder edits through the replaceable choose_folder hook. Run
 * reads every control, calls run_data_conversion with the console routed into the log, then
 * appends a summary and the converter's report lines. A failed conversion shows an error box and
 * adds no summary.
 */
#include "gui/data_conversion_page.hpp"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/closed_set_text.hpp"
#include "gui/dispatch.hpp"
#include "gui/parameter_controls.hpp"
#include "gui/wait_cursor.hpp"

namespace elutra::gui {
namespace {

// Looked up by name in the conversion parameter table, so the check box and the value read back
// from it use the same table entry.
const model::Parameter<model::ConversionParameters>& keep_going_parameter() {
    return model::parameter_named(model::conversion_parameter_table(), "keep_going");
}

// The edit gets stretch factor 1, so it grows with the window while the Browse button keeps its
// size.
QHBoxLayout* folder_row(QLineEdit* edit, QPushButton* browse) {
    auto* row = new QHBoxLayout();
    row->addWidget(edit, 1);
    row->addWidget(browse);
    return row;
}

}  // namespace

DataConversionPage::DataConversionPage(std::function<void()> on_back, QWidget* parent)
    : ModulePage(QStringLiteral("Data Conversion"),
                 QStringLiteral("Convert raw instrument directories into Elutra-ready CSV files."), std::move(on_back),
                 parent) {
    choose_folder = [](QWidget* owner, const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, title, start);
    };

    data_type_combo = new QComboBox(this);
    // The combo shows the DataType texts in table order; _run_conversion turns the chosen text
    // back into a member with member_of, so both sides rely on the same texts.
    data_type_combo->addItems(texts_of<model::DataType>());
    // Created in the order Tab should visit them: each folder edit, then its Browse button.
    input_edit = new QLineEdit(this);
    auto* browse_input = new QPushButton(QStringLiteral("Browse"), this);
    output_edit = new QLineEdit(this);
    auto* browse_output = new QPushButton(QStringLiteral("Browse"), this);

    auto* form = new QFormLayout();
    form->setLabelAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    form->addRow(QStringLiteral("Data type"), data_type_combo);
    form->addRow(QStringLiteral("Raw data folder"), folder_row(input_edit, browse_input));
    form->addRow(QStringLiteral("Output folder"), folder_row(output_edit, browse_output));
    // The cast takes the control made for keep_going to be a check box; a default
    // ConversionParameters gives its starting state.
    keep_going_check = static_cast<QCheckBox*>(
        make_parameter_control(this, keep_going_parameter(), model::ConversionParameters{}));
    form->addRow(QString(), keep_going_check);
    _root_layout->addLayout(form);

    auto* run = new QPushButton(QStringLiteral("Run Data Conversion"), this);
    _root_layout->addWidget(run);

    log = new QPlainTextEdit(this);
    log->setReadOnly(true);
    _root_layout->addWidget(log, 1);

    connect(browse_input, &QPushButton::clicked, this, &DataConversionPage::_browse_input);
    connect(browse_output, &QPushButton::clicked, this, &DataConversionPage::_browse_output);
    connect(run, &QPushButton::clicked, this, &DataConversionPage::_run_conversion);
}

void DataConversionPage::_browse_input() {
    // The dialog opens at the folder already typed; a dismissed dialog returns empty text and
    // leaves the edit as it was.
    if (const QString folder =
            choose_folder(this, QStringLiteral("Select Raw HPLC Folder"), input_edit->text().trimmed());
        !folder.isEmpty()) {
        input_edit->setText(folder);
    }
}

void DataConversionPage::_browse_output() {
    if (const QString folder =
            choose_folder(this, QStringLiteral("Select Conversion Output Folder"), output_edit->text().trimmed());
        !folder.isEmpty()) {
        output_edit->setText(folder);
    }
}

void DataConversionPage::_run_conversion() {
    const QString data_type = data_type_combo->currentText();
    // A blank output edit becomes std::nullopt, so the converter chooses its default location.
    const std::string output = output_edit->text().trimmed().toStdString();
    model::ConversionParameters parameters;
    read_parameter_control(keep_going_check, keep_going_parameter(), parameters);
    conversion::ConversionResult result;
    {
        const WaitCursor wait;
        // The converter's progress and warnings reach the page's log, not only the console.
        const auto routed = route_console_to(log);
        try {
            result = run_data_conversion(input_edit->text().trimmed().toStdString(),
                                         output.empty() ? std::nullopt : std::optional(output),
                                         member_of<model::DataType>(data_type), parameters);
        } catch (const std::exception& error) {
            QMessageBox::critical(this, QStringLiteral("Data conversion failed"), QString::fromStdString(error.what()));
            // Returning here leaves the log holding only the lines routed from the console during
            // the failed run.
            return;
        }
    }
    QStringList lines;
    // The summary line appears only when files were exported, e.g. "... exported 3 file(s) to ..."
    // with the chosen type's text and the output path; the report lines follow either way.
    if (!result.files_exported.empty()) {
        lines << QStringLiteral("%1 conversion exported %2 file(s) to %3.")
                     .arg(data_type)
                     .arg(result.files_exported.size())
                     .arg(QString::fromStdString(result.output_path));
    }
    for (const auto& line : conversion::report_lines(result)) {
        lines << QString::fromStdString(line);
    }
    // All lines go in as one append, landing as a single block at the end of the log.
    log->appendPlainText(lines.join(QLatin1Char('\n')));
}

}  // namespace elutra::gui
