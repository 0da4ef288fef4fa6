/*
 * Implements the Peak Integration page: choosing a mode, editing the configuration, running an
 * integration with progress and cancel, saving a finished run as a method, running a method on a
 * folder, and reopening a finished folder for re-integration. current_config holds the page's
 * settings; the dialog edits a copy that replaces it only on acceptance. Every prompt, message box
 * and the integration itself go through std::function members set in the constructor, so they can
 * be swapped out. Runs execute on the GUI thread; the progress callbacks call processEvents so the
 * window repaints and a Cancel click is delivered. That click sets _cancel_requested, and the next
 * progress report throws Cancelled to unwind the run. _finished_output remembers the last run's
 * output folder and enables Save as method.
 */
#include "gui/peak_integration_page.hpp"

#include <QApplication>
#include <QComboBox>
#include <QDateTime>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <sstream>

#include "gui/closed_set_text.hpp"
#include "gui/configuration_summary.hpp"
#include "gui/integration_configuration_dialog.hpp"
#include "gui/method_run.hpp"
#include "gui/reintegration_dialog.hpp"
#include "integration/batch_audit.hpp"
#include "integration/reintegration.hpp"
#include "io/error.hpp"
#include "model/method.hpp"

namespace elutra::gui {
namespace {

// This title is shared by the method-file chooser and by every message box of a method run.
QString run_method_title() { return QStringLiteral("Run method"); }

}  // namespace

PeakIntegrationPage::PeakIntegrationPage(std::function<void()> on_back, QWidget* parent)
    : ModulePage(QStringLiteral("Peak Integration"),
                 QStringLiteral("Use one unified entry point for HPLC, FID, or General single-channel integration."),
                 std::move(on_back), parent) {
    // The dialog starts from a copy. config is overwritten only on acceptance, so a dismissed
    // dialog leaves the caller's copy as it was.
    run_dialog = [this](IntegrationConfiguration& config) {
        IntegrationConfigurationDialog dialog(config, this);
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        config = dialog.configuration();
        return true;
    };
    run_integration = [](IntegrationConfiguration& config, const RunCallbacks& callbacks) {
        return run_peak_integration(config, callbacks);
    };
    // Returns an empty text when the dialog is dismissed, which save_as_method takes as "do not
    // save".
    ask_method_path = [this](const QString& suggested) {
        return QFileDialog::getSaveFileName(this, QStringLiteral("Save as method"), suggested,
                                            QStringLiteral("Method files (*.json)"));
    };
    ask_method_file = [this] {
        return QFileDialog::getOpenFileName(this, run_method_title(), QString(),
                                            QStringLiteral("Method files (*.json)"));
    };
    ask_method_folder = [this] {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Folder to integrate with the method"));
    };
    // The box is modal: this call returns only after the user presses OK.
    tell_user = [this](QMessageBox::Icon icon, const QString& title, const QString& text) {
        QMessageBox box(icon, title, text, QMessageBox::Ok, this);
        box.exec();
    };
    ask_finished_folder = [this] {
        return QFileDialog::getExistingDirectory(this, QStringLiteral("Finished folder to re-integrate a sample of"));
    };

    auto* row = new QHBoxLayout();
    mode_combo = new QComboBox(this);
    // The items are the texts of model::Mode, the same texts member_of parses back into a mode.
    mode_combo->addItems(texts_of<model::Mode>());
    configure_button = new QPushButton(QStringLiteral("Configure"), this);
    run_button = new QPushButton(QStringLiteral("Run Peak Integration"), this);
    cancel_button = new QPushButton(QStringLiteral("Cancel"), this);
    // Cancel is enabled only while a run is going; _set_run_controls_enabled flips it opposite to
    // the other buttons.
    cancel_button->setEnabled(false);
    save_method_button = new QPushButton(QStringLiteral("Save as method\u2026"), this);
    // This button stays off until a run leaves an output folder in _finished_output.
    save_method_button->setEnabled(false);
    save_method_button->setToolTip(
        QStringLiteral("Save the picks and settings of the finished run, to integrate other folders the same way "
                       "with elutra-cli integrate --method"));
    row->addWidget(new QLabel(QStringLiteral("Processing Mode"), this));
    row->addWidget(mode_combo);
    row->addWidget(configure_button);
    row->addWidget(run_button);
    row->addWidget(cancel_button);
    row->addWidget(save_method_button);
    run_method_button = new QPushButton(QStringLiteral("Run method\u2026"), this);
    run_method_button->setToolTip(
        QStringLiteral("Integrate every sample of a folder with a saved method, with no window"));
    row->addWidget(run_method_button);
    reintegrate_button = new QPushButton(QStringLiteral("Re-integrate\u2026"), this);
    reintegrate_button->setToolTip(
        QStringLiteral("Open a sample of a finished folder with its stored picks, correct them, and save that sample again"));
    row->addWidget(reintegrate_button);
    row->addStretch();
    _root_layout->addLayout(row);

    summary = new QPlainTextEdit(this);
    summary->setReadOnly(true);
    summary->setMinimumHeight(280);
    _root_layout->addWidget(summary);

    progress_bar = new QProgressBar(this);
    progress_bar->setVisible(false);
    _root_layout->addWidget(progress_bar);

    log = new QPlainTextEdit(this);
    log->setReadOnly(true);
    _root_layout->addWidget(log, 1);

    // Picking a mode updates current_config and re-summarizes at once, before any dialog is
    // opened.
    connect(mode_combo, &QComboBox::currentTextChanged, this, &PeakIntegrationPage::_mode_changed);
    connect(configure_button, &QPushButton::clicked, this, &PeakIntegrationPage::open_configuration);
    connect(run_button, &QPushButton::clicked, this, &PeakIntegrationPage::_run_workflow);
    connect(cancel_button, &QPushButton::clicked, this, &PeakIntegrationPage::cancel_run);
    connect(save_method_button, &QPushButton::clicked, this, &PeakIntegrationPage::save_as_method);
    connect(run_method_button, &QPushButton::clicked, this, &PeakIntegrationPage::run_method);
    connect(reintegrate_button, &QPushButton::clicked, this, &PeakIntegrationPage::reintegrate);
    // The first summary describes the default configuration, before any folder is chosen.
    _refresh_summary();
}

void PeakIntegrationPage::_refresh_summary() {
    // Summarizing can throw, for example for a folder that does not fit the selected mode.
    try {
        summary->setPlainText(QString::fromStdString(summarize_integration_configuration(current_config)));
    } catch (const std::exception& error) {
        // A stale summary would describe another mode or folder than the one selected.
        const QString text = QStringLiteral("Mode: %1\nThis folder cannot be used in %1 mode: %2")
                                 .arg(text_of(current_config.mode), QString::fromUtf8(error.what()));
        summary->setPlainText(text);
        append_log(log, LogLevel::error, QStringLiteral("Error: %1").arg(QString::fromUtf8(error.what())));
    }
}

void PeakIntegrationPage::_mode_changed(const QString& mode) {
    current_config.mode = member_of<model::Mode>(mode);
    _refresh_summary();
}

bool PeakIntegrationPage::open_configuration() {
    // The mode is taken from the combo first, so the dialog opens in the mode the user sees.
    current_config.mode = member_of<model::Mode>(mode_combo->currentText());
    // The dialog works on this copy; current_config is left untouched if the dialog is dismissed.
    IntegrationConfiguration edited = current_config;
    if (!run_dialog(edited)) {
        return false;
    }
    current_config = std::move(edited);
    {
        // The blocker keeps currentTextChanged from reaching _mode_changed, so the summary is
        // refreshed once below. The braces end the blocking before that refresh.
        const QSignalBlocker block(mode_combo);
        mode_combo->setCurrentText(text_of(current_config.mode));
    }
    _refresh_summary();
    append_log(log, LogLevel::info, QStringLiteral("%1 configuration updated.").arg(text_of(current_config.mode)));
    return true;
}

void PeakIntegrationPage::_append_log_message(const QString& message) {
    // The level is inferred from the message text. processEvents paints the line at once, during
    // the run.
    append_log(log, level_of_line(message.toStdString()), message);
    QApplication::processEvents();
}

// The single switch for all run controls: true means idle and false means running. Save as method
// additionally needs a finished output.
void PeakIntegrationPage::_set_run_controls_enabled(bool enabled) {
    mode_combo->setEnabled(enabled);
    configure_button->setEnabled(enabled);
    run_button->setEnabled(enabled);
    run_method_button->setEnabled(enabled);
    reintegrate_button->setEnabled(enabled);
    cancel_button->setEnabled(!enabled);
    save_method_button->setEnabled(enabled && _finished_output.has_value());
    progress_bar->setVisible(!enabled);
}

// Throwing from inside a progress callback unwinds the running integration up to the catch in
// _run_workflow or run_method_on.
void PeakIntegrationPage::_stop_if_cancelled() const {
    if (_cancel_requested) {
        throw Cancelled("Cancelled from the Peak Integration page.");
    }
}

void PeakIntegrationPage::_show_progress(const integration::RunProgress& progress) {
    _stop_if_cancelled();
    _display_progress(progress);
}

// The cancel check happens only at a sample's first group (group_number 0 or 1). A cancel during a
// method run therefore takes effect between samples, never part-way through a sample.
void PeakIntegrationPage::_show_batch_progress(const integration::RunProgress& progress) {
    if (progress.group_number <= 1) {
        _stop_if_cancelled();
    }
    _display_progress(progress);
}

void PeakIntegrationPage::_display_progress(const integration::RunProgress& progress) {
    // group_count is raised to at least 1, so reports without groups (FID) still give a range of
    // one step per sample.
    const std::size_t groups = std::max<std::size_t>(progress.group_count, 1);
    progress_bar->setRange(0, static_cast<int>(progress.sample_count * groups));
    const std::size_t group_index = progress.group_number > 0 ? progress.group_number - 1 : 0;
    // For example, 4 samples of 3 groups give a range of 12; sample 2 at group 3 gives (2 − 1) × 3
    // + 2 = 5.
    progress_bar->setValue(static_cast<int>((progress.sample_number - 1) * groups + group_index));
    QString text = QStringLiteral("Sample %1 of %2: %3")
                       .arg(progress.sample_number)
                       .arg(progress.sample_count)
                       .arg(QString::fromStdString(progress.sample_name));
    if (!progress.group_name.empty()) {
        text += QStringLiteral(", group %1 of %2: %3")
                    .arg(progress.group_number)
                    .arg(progress.group_count)
                    .arg(QString::fromStdString(progress.group_name));
    }
    // Each % is doubled, so a % in a sample or group name is not taken as one of the progress
    // bar's format placeholders.
    progress_bar->setFormat(text.replace(QLatin1Char('%'), QStringLiteral("%%")));
    // This lets a click on Cancel be delivered while the run is still inside the integration call.
    QApplication::processEvents();
}

void PeakIntegrationPage::cancel_run() {
    // An enabled Run button means the page is idle, so there is nothing to cancel.
    if (run_button->isEnabled()) {
        return;  // nothing is running
    }
    _cancel_requested = true;
    append_log(log, LogLevel::warning, QStringLiteral("Stopping the run; samples already finished stay saved."));
    // The open analysis windows wait for the user; closing them ends their wait as a cancellation.
    for (QWidget* widget : QApplication::topLevelWidgets()) {
        // Every other visible top-level window is closed except the main window itself and open
        // menus.
        if (widget != window() && widget->isVisible() && !widget->inherits("QMenu")) {
            widget->close();
        }
    }
}

void PeakIntegrationPage::_log_outcome(const std::optional<integration::HplcIntegrationResult>& result) {
    const QString mode = text_of(current_config.mode);
    if (result) {
        // The output folder is remembered before the nothing-to-do check, so Save as method is
        // offered in that case too.
        _finished_output = result->output_folder;
    }
    if (result && result->report.nothing_to_do()) {
        append_log(log, LogLevel::info,
                   QStringLiteral("%1 integration: nothing left to do, every sample of this folder is already saved.")
                       .arg(mode));
        return;
    }
    QString block = QStringLiteral("%1 integration finished.").arg(mode);
    if (result) {
        block += QStringLiteral("\nResults: %1").arg(QString::fromStdString(result->results_file_path.string()));
        block += QStringLiteral("\nFigures: %1").arg(QString::fromStdString(result->figures_folder.string()));
    }
    append_log(log, LogLevel::info, block);
}

void PeakIntegrationPage::_run_workflow() {
    if (!run_button->isEnabled()) {
        return;  // a run is going; the button only looks pressable while a click is delivered
    }
    // With no folder chosen yet, the dialog opens first; dismissing it abandons the run.
    if (current_config.input_folder.empty() && !open_configuration()) {
        return;
    }
    // Both are reset before the run, so a failed or cancelled run leaves Save as method off and a
    // stale cancel cannot stop this run.
    _cancel_requested = false;
    _finished_output.reset();
    // The guard lives until the function returns, including the early returns from the catch
    // blocks below.
    const RunInProgress running(this);
    append_log(log, LogLevel::info,
               QStringLiteral("%1 integration started on %2.")
                   .arg(text_of(current_config.mode), QString::fromStdString(current_config.input_folder)));

    std::optional<integration::HplcIntegrationResult> result;
    try {
        // Console routing lasts only for the run itself; the guard ends when the try block is
        // left.
        const auto routed = route_console_to(log);
        result = run_integration(current_config,
                                 {.message = [this](const std::string& message) {
                                      _append_log_message(QString::fromStdString(message));
                                  },
                                  .progress = [this](const integration::RunProgress& progress) {
                                      _show_progress(progress);
                                  }});
    } catch (const Cancelled& cancelled) {
        append_log(log, LogLevel::warning,
                   QStringLiteral("Peak integration was cancelled before completion: %1")
                       .arg(QString::fromStdString(cancelled.reason())));
        // A cancelled run skips _log_outcome, so _finished_output stays empty.
        return;
    } catch (const std::exception& error) {
        append_log(log, LogLevel::error,
                   QStringLiteral("Peak integration failed: %1").arg(QString::fromUtf8(error.what())));
        // A failure is both logged and shown in a modal box.
        QMessageBox::critical(this, QStringLiteral("Peak integration failed"), QString::fromUtf8(error.what()));
        return;
    }
    _log_outcome(result);
}

void PeakIntegrationPage::save_as_method() {
    if (!_finished_output) {
        return;
    }
    // The suggestion is method.json in the parent of the output folder, next to the output folder.
    const QString suggested = QString::fromStdString((_finished_output->parent_path() / "method.json").string());
    const QString chosen = ask_method_path(suggested);
    if (!chosen.isEmpty()) {
        save_method_to(chosen.toStdString());
    }
}

void PeakIntegrationPage::save_method_to(const std::filesystem::path& path) {
    try {
        std::ostringstream notes;
        // Notes written by method_from_results are collected here and then logged line by line.
        const model::Method method =
            integration::method_from_results(*_finished_output, method_options(current_config), notes);
        model::save_method(method, path);
        std::istringstream lines(notes.str());
        for (std::string line; std::getline(lines, line);) {
            append_log(log, LogLevel::info, QString::fromStdString(line));
        }
        append_log(log, LogLevel::info,
                   QStringLiteral("Method saved: %1 (%2 compounds). Apply it with: elutra-cli integrate --method \"%1\" FOLDER")
                       .arg(QString::fromStdString(path.string()))
                       .arg(method.compounds.size()));
    } catch (const std::exception& error) {
        // Any failure, whether building or saving the method, is logged and shown as a warning
        // box.
        append_log(log, LogLevel::error, QStringLiteral("The method was not saved: %1").arg(QString::fromUtf8(error.what())));
        QMessageBox::warning(this, QStringLiteral("Save as method"), QString::fromUtf8(error.what()));
    }
}

void PeakIntegrationPage::run_method() {
    if (!run_button->isEnabled()) {
        return;  // a run is going
    }
    // Dismissing either chooser ends the action without running anything.
    const QString method = ask_method_file();
    if (method.isEmpty()) {
        return;
    }
    const QString folder = ask_method_folder();
    if (!folder.isEmpty()) {
        run_method_on(method.toStdString(), folder.toStdString());
    }
}

void PeakIntegrationPage::run_method_on(const std::filesystem::path& method_path, const std::filesystem::path& folder) {
    // Only the cancel flag is reset; _finished_output is left as it was, so Save as method still
    // refers to the last page run.
    _cancel_requested = false;
    const RunInProgress running(this);
    append_log(log, LogLevel::info,
               QStringLiteral("Method run started: %1 on %2.")
                   .arg(QString::fromStdString(method_path.string()), QString::fromStdString(folder.string())));
    try {
        const auto routed = route_console_to(log);
        const MethodRunSummary summary = run_method_file(
            method_path, folder, [this](const integration::RunProgress& progress) { _show_batch_progress(progress); },
            std::cout);
        const QString message = method_run_message(summary);
        // An incomplete run is logged as a warning and shown with a warning icon rather than an
        // information icon.
        append_log(log, summary.complete ? LogLevel::info : LogLevel::warning,
                   QStringLiteral("Method run finished. %1").arg(message));
        tell_user(summary.complete ? QMessageBox::Information : QMessageBox::Warning, run_method_title(), message);
    } catch (const Cancelled&) {
        const QString message =
            QStringLiteral("The method run was stopped; the samples already finished stay saved, and running the "
                           "method on the folder again goes on from there.");
        append_log(log, LogLevel::warning, message);
        tell_user(QMessageBox::Warning, run_method_title(), message);
    } catch (const std::exception& error) {
        const QString message = QStringLiteral("The method run failed: %1").arg(QString::fromUtf8(error.what()));
        append_log(log, LogLevel::error, message);
        tell_user(QMessageBox::Critical, run_method_title(), message);
    }
}

void PeakIntegrationPage::reintegrate() {
    if (!run_button->isEnabled()) {
        return;  // a run is going
    }
    const QString folder = ask_finished_folder();
    if (!folder.isEmpty()) {
        open_finished_folder(folder.toStdString());
    }
}

void PeakIntegrationPage::open_finished_folder(const std::filesystem::path& folder) {
    try {
        // Throws for a folder that cannot be reopened; the catch below reports that to the user.
        const integration::FinishedFolder finished = integration::open_finished_folder(folder);
        model::Method method;
        model::MethodStamp stamp;
        // The folder's last method run is preferred. Otherwise a method is rebuilt from the stored
        // results with the current configuration's options.
        if (const auto method_path = integration::last_method_path(finished)) {
            method = model::load_method(*method_path);
            stamp = integration::method_stamp(*method_path, ELUTRA_VERSION);
            append_log(log, LogLevel::info,
                       QStringLiteral("Re-integration with the settings of the folder's last method run: %1")
                           .arg(QString::fromStdString(method_path->string())));
        } else {
            std::ostringstream notes;
            method = integration::method_from_results(finished.output_folder, method_options(current_config), notes);
            // A rebuilt method has no file, so its stamp carries an empty path and hash, this
            // version, and the current UTC time in ISO form.
            stamp = {.path = {}, .hash = {}, .elutra_version = ELUTRA_VERSION, .date = QDateTime::currentDateTimeUtc().toString(Qt::ISODate).toStdString()};
            append_log(log, LogLevel::info,
                       QStringLiteral("Re-integration with the settings, groups and alignment of the %1 configuration.")
                           .arg(text_of(current_config.mode)));
        }
        if (reintegration_dialog) {
            // An open dialog from an earlier call is closed before the new one replaces it.
            reintegration_dialog->close();  // deletes itself
        }
        reintegration_dialog = new ReintegrationDialog(finished, std::move(method), std::move(stamp), log, this);
        reintegration_dialog->setAttribute(Qt::WA_DeleteOnClose);
        // show rather than exec makes the dialog non-modal: this function returns while the dialog
        // stays open.
        reintegration_dialog->show();
    } catch (const std::exception& error) {
        append_log(log, LogLevel::error,
                   QStringLiteral("The folder cannot be re-integrated: %1").arg(QString::fromUtf8(error.what())));
        tell_user(QMessageBox::Warning, QStringLiteral("Re-integrate"), QString::fromUtf8(error.what()));
    }
}

}  // namespace elutra::gui
