#pragma once
// Holds the current integration configuration, opens its dialog and runs it. While a
// run goes, everything it prints lands in the page's log with its level, a progress
// bar shows the sample and group, Run is off and Cancel stops the run (samples
// already finished stay saved).

#include <filesystem>
#include <functional>
#include <optional>

#include "gui/dispatch.hpp"
#include "gui/integration_configuration.hpp"
#include "gui/module_page.hpp"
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

    QComboBox* mode_combo;
    QPlainTextEdit* summary;
    QPlainTextEdit* log;
    QPushButton* configure_button;
    QPushButton* run_button;
    QPushButton* cancel_button;
    QPushButton* save_method_button;  // on once an HPLC or General run has saved results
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

private:
    // One run at a time: the controls that start or change a run are off while one is in progress.
    void _set_run_controls_enabled(bool enabled);
    void _show_progress(const integration::RunProgress& progress);
    void _log_outcome(const std::optional<integration::HplcIntegrationResult>& result);

    bool _cancel_requested = false;
    std::optional<std::filesystem::path> _finished_output;  // the last run's output folder
};

}  // namespace elutra::gui
