#pragma once
// Holds the current integration configuration, opens its dialog and runs it,
// logging progress, completion, cancellation and failure.

#include <functional>
#include <optional>

#include "gui/integration_configuration.hpp"
#include "gui/module_page.hpp"
#include "integration/hplc_integration.hpp"

class QComboBox;
class QPlainTextEdit;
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
    std::function<std::optional<integration::HplcIntegrationResult>(
        IntegrationConfiguration&, const std::function<void(const std::string&)>&)>
        run_integration;

    QComboBox* mode_combo;
    QPlainTextEdit* summary;
    QPlainTextEdit* log;
    QPushButton* configure_button;
    QPushButton* run_button;

    void _mode_changed(const QString& mode);
    bool open_configuration();
    void _run_workflow();
    void _refresh_summary();
    void _append_log_message(const QString& message);

private:
    // One run at a time: the controls that start or change a run are off while one is in progress.
    void _set_run_controls_enabled(bool enabled);
};

}  // namespace elutra::gui
