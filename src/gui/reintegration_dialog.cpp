/*
 * Lists the samples of a finished folder and re-integrates the one the user picks. The constructor
 * fills the list and wires both the Re-integrate button and a double-click to
 * reintegrate_selected. That method routes what the integration prints into the page's log, then
 * writes one entry telling how it ended. The button also serves as a busy flag: it stays off while
 * a re-integration runs.
 */
#include "gui/reintegration_dialog.hpp"

#include <QDialogButtonBox>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/console_to_log.hpp"
#include "gui/run_log.hpp"
#include "io/error.hpp"

namespace elutra::gui {

ReintegrationDialog::ReintegrationDialog(integration::FinishedFolder folder, model::Method method,
                                         model::MethodStamp stamp, QPlainTextEdit* log, QWidget* parent)
    : QDialog(parent), _folder(std::move(folder)), _method(std::move(method)), _stamp(std::move(stamp)), _log(log) {
    setWindowTitle(QStringLiteral("Re-integrate a sample"));
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(new QLabel(QStringLiteral("Samples of %1").arg(QString::fromStdString(_folder.output_folder.string())),
                                 this));
    sample_list = new QListWidget(this);
    for (const auto& sample : _folder.samples) {
        sample_list->addItem(QString::fromStdString(sample));
    }
    // Selecting the first row lets Re-integrate work without a click; with no samples nothing is
    // selected, and reintegrate_selected returns at once.
    sample_list->setCurrentRow(0);
    layout->addWidget(sample_list);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    reintegrate_button = buttons->addButton(QStringLiteral("Re-integrate"), QDialogButtonBox::ActionRole);
    reintegrate_button->setToolTip(
        QStringLiteral("Open the sample's analysis windows with its stored picks; Enter saves the sample again"));
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(reintegrate_button, &QPushButton::clicked, this, &ReintegrationDialog::reintegrate_selected);
    connect(sample_list, &QListWidget::itemDoubleClicked, this, &ReintegrationDialog::reintegrate_selected);
}

void ReintegrationDialog::reintegrate_selected() {
    const QListWidgetItem* item = sample_list->currentItem();
    // A disabled button means a re-integration is already running, and the double-click path can
    // still reach this point, so this guard keeps runs from nesting.
    if (item == nullptr || !reintegrate_button->isEnabled()) {
        return;
    }
    const std::string sample = item->text().toStdString();
    reintegrate_button->setEnabled(false);
    try {
        // Each line the re-integration prints reaches this lambda with a level and becomes its own
        // log entry; routed lives only inside the try block.
        const ConsoleToLog routed([this](LogLevel level, const std::string& line) {
            append_log(_log, level, QString::fromStdString(line));
        });
        const integration::ReintegrationResult result =
            integration::reintegrate_sample(_method, _folder, sample, {.stamp = _stamp});
        QString text = QStringLiteral("%1 integrated again; saved its row, record, figures and audit.")
                           .arg(item->text());
        for (const auto& compound : result.not_integrated) {
            text += QStringLiteral("\nNo peak for %1: its cell is empty.").arg(QString::fromStdString(compound));
        }
        // The summary is one entry: info when every compound got a peak, warning otherwise, with
        // one extra line for each compound left empty.
        append_log(_log, result.not_integrated.empty() ? LogLevel::info : LogLevel::warning, text);
    } catch (const Cancelled&) {
        append_log(_log, LogLevel::warning,
                   QStringLiteral("Re-integration of %1 stopped; its files are as they were.").arg(item->text()));
    } catch (const std::exception& error) {
        append_log(_log, LogLevel::error,
                   QStringLiteral("%1 could not be integrated again: %2").arg(item->text(), QString::fromUtf8(error.what())));
    }
    // Reached after success and after either caught failure, so the button is enabled again in
    // each handled case.
    reintegrate_button->setEnabled(true);
}

}  // namespace elutra::gui
