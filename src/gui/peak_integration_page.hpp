#pragma once
// Holds the current integration configuration, opens its dialog and runs it. While a
// run goes, everything it prints lands in the page's log with its level, a progress
// bar shows the sample and group, Run is off and Cancel stops the run (samples
// already finished stay saved). It also applies a saved method to a folder with no window, and
// re-integrates one sample of a finished folder.

#include <filesystem>
#include <functional>
#include <optional>

#include <QMessageBox>
#include <QPointer>

#include "gui/dispatch.hpp"
#include "gui/integration_configuration.hpp"
#include "gui/module_page.hpp"
#include "gui/reintegration_dialog.hpp"
#include "gui/run_log.hpp"
#include "integration/hplc_integration.hpp"

class QComboBox;
class QLabel;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;

namespace elutra::gui {

class PeakIntegrationPage : public ModulePage {
    Q_OBJECT

public:
    explicit PeakIntegrationPage(std::function<void()> on_back, QWidget* parent = nullptr);

    IntegrationConfiguration current_config;

    // Seams for tests: how the dialog runs (returns whether it was accepted, and
    // leaves the accepted configuration in its argument) and how a run starts.
    std::function<bool(IntegrationConfiguration& config)> run_dialog;
    std::function<std::optional<integration::HplcIntegrationResult>(IntegrationConfiguration&, const RunCallbacks&)>
        run_integration;
    // Seam for tests: where to save a method (empty: the user cancelled).
    std::function<QString(const QString& suggested)> ask_method_path;
    // Seams for tests: the method file to run and the folder to run it on (empty: cancelled), and
    // the message box that tells how a method run ended or why a folder cannot be re-integrated.
    std::function<QString()> ask_method_file;
    std::function<QString()> ask_method_folder;
    std::function<void(QMessageBox::Icon icon, const QString& title, const QString& text)> tell_user;
    // Seam for tests: the finished folder to re-integrate a sample of (empty: cancelled).
    std::function<QString()> ask_finished_folder;

    QComboBox* mode_combo;
    QPlainTextEdit* summary;
    QPlainTextEdit* log;
    QPushButton* configure_button;
    QPushButton* run_button;
    QPushButton* cancel_button;
    QPushButton* save_method_button;  // on once an HPLC or General run has saved results
    QPushButton* run_method_button;
    QPushButton* reintegrate_button;
    QPointer<ReintegrationDialog> reintegration_dialog;  // the open one, owned by the page
    QProgressBar* progress_bar;

    void _mode_changed(const QString& mode);
    bool open_configuration();
    void _run_workflow();
    void _refresh_summary();
    void _append_log_message(const QString& message);
    // Asks the running integration to stop: open analysis windows are closed, and the
    // run ends before its next sample or group.
    void cancel_run();
    // Saves the picks of the last finished run, with the settings it ran with, as a method file
    // that `elutra-cli integrate --method` applies to other folders with no window.
    void save_as_method();
    void save_method_to(const std::filesystem::path& path);
    // Applies a method file to a folder with no window, as `elutra-cli integrate --method` does:
    // the page's progress bar shows the samples, Cancel stops the run before the next sample, the
    // log gets every sample's lines and the summary, and a message tells how it ended.
    void run_method();
    void run_method_on(const std::filesystem::path& method_path, const std::filesystem::path& folder);
    // Lists the samples of a finished HPLC or General folder for re-integration. The folder's
    // settings, groups and alignment are those of its last method run when that method file is still
    // there, else the page's configuration.
    void reintegrate();
    void open_finished_folder(const std::filesystem::path& folder);

private:
    // One run at a time: the controls that start or change a run are off while one is in progress.
    void _set_run_controls_enabled(bool enabled);
    // The run controls off for its lifetime.
    struct RunInProgress {
        explicit RunInProgress(PeakIntegrationPage* running) : page(running) { page->_set_run_controls_enabled(false); }
        ~RunInProgress() { page->_set_run_controls_enabled(true); }
        RunInProgress(const RunInProgress&) = delete;
        RunInProgress& operator=(const RunInProgress&) = delete;
        PeakIntegrationPage* page;
    };
    // Throws Cancelled once Cancel was pressed.
    void _stop_if_cancelled() const;
    void _show_progress(const integration::RunProgress& progress);
    // A method run is stopped only between samples, so every saved sample has all its figures.
    void _show_batch_progress(const integration::RunProgress& progress);
    void _display_progress(const integration::RunProgress& progress);
    void _log_outcome(const std::optional<integration::HplcIntegrationResult>& result);

    bool _cancel_requested = false;
    std::optional<std::filesystem::path> _finished_output;  // the last run's output folder
};

}  // namespace elutra::gui
