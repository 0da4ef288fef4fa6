#include "gui/peak_integration_page.hpp"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QVBoxLayout>
#include <iostream>

#include "gui/configuration_summary.hpp"
#include "gui/dispatch.hpp"
#include "gui/integration_configuration_dialog.hpp"
#include "io/error.hpp"

namespace elutra::gui {

PeakIntegrationPage::PeakIntegrationPage(std::function<void()> on_back, QWidget* parent)
    : ModulePage(QStringLiteral("Peak Integration"),
                 QStringLiteral("Use one unified entry point for HPLC, FID, or General single-channel integration."),
                 std::move(on_back), parent) {
    run_dialog = [this](IntegrationConfiguration& config) {
        IntegrationConfigurationDialog dialog(config, this);
        if (dialog.exec() != QDialog::Accepted) {
            return false;
        }
        config = dialog.configuration();
        return true;
    };
    run_integration = [](IntegrationConfiguration& config, const std::function<void(const std::string&)>& callback) {
        return run_peak_integration(config, callback);
    };

    auto* row = new QHBoxLayout();
    mode_combo = new QComboBox(this);
    mode_combo->addItems({QStringLiteral("HPLC"), QStringLiteral("FID"), QStringLiteral("General")});
    configure_button = new QPushButton(QStringLiteral("Configure"), this);
    run_button = new QPushButton(QStringLiteral("Run Peak Integration"), this);
    row->addWidget(new QLabel(QStringLiteral("Processing Mode"), this));
    row->addWidget(mode_combo);
    row->addWidget(configure_button);
    row->addWidget(run_button);
    row->addStretch();
    _root_layout->addLayout(row);

    summary = new QPlainTextEdit(this);
    summary->setReadOnly(true);
    summary->setMinimumHeight(280);
    _root_layout->addWidget(summary);

    log = new QPlainTextEdit(this);
    log->setReadOnly(true);
    _root_layout->addWidget(log, 1);

    connect(mode_combo, &QComboBox::currentTextChanged, this, &PeakIntegrationPage::_mode_changed);
    connect(configure_button, &QPushButton::clicked, this, &PeakIntegrationPage::open_configuration);
    connect(run_button, &QPushButton::clicked, this, &PeakIntegrationPage::_run_workflow);
    _refresh_summary();
}

void PeakIntegrationPage::_refresh_summary() {
    try {
        summary->setPlainText(QString::fromStdString(summarize_integration_configuration(current_config)));
    } catch (const std::exception& error) {
        std::cerr << describe_error(error) << '\n';
    }
}

void PeakIntegrationPage::_mode_changed(const QString& mode) {
    current_config.mode = mode.toStdString();
    _refresh_summary();
}

bool PeakIntegrationPage::open_configuration() {
    current_config.mode = mode_combo->currentText().toStdString();
    IntegrationConfiguration edited = current_config;
    if (!run_dialog(edited)) {
        return false;
    }
    current_config = std::move(edited);
    {
        const QSignalBlocker block(mode_combo);
        mode_combo->setCurrentText(QString::fromStdString(current_config.mode));
    }
    _refresh_summary();
    log->appendPlainText(QStringLiteral("%1 configuration updated.").arg(QString::fromStdString(current_config.mode)));
    return true;
}

void PeakIntegrationPage::_append_log_message(const QString& message) {
    log->appendPlainText(message);
    QApplication::processEvents();
}

void PeakIntegrationPage::_set_run_controls_enabled(bool enabled) {
    mode_combo->setEnabled(enabled);
    configure_button->setEnabled(enabled);
    run_button->setEnabled(enabled);
}

void PeakIntegrationPage::_run_workflow() {
    if (current_config.input_folder.empty() && !open_configuration()) {
        return;
    }
    _set_run_controls_enabled(false);
    struct Reenable {
        PeakIntegrationPage* page;
        ~Reenable() { page->_set_run_controls_enabled(true); }
    } const reenable{this};

    std::optional<integration::HplcIntegrationResult> result;
    try {
        result = run_integration(current_config, [this](const std::string& message) {
            _append_log_message(QString::fromStdString(message));
        });
    } catch (const Cancelled&) {
        log->appendPlainText(QStringLiteral("Peak integration was cancelled before completion."));
        return;
    } catch (const std::exception& error) {
        QMessageBox::critical(this, QStringLiteral("Peak integration failed"), QString::fromStdString(error.what()));
        return;
    }
    QString block = QStringLiteral("%1 integration finished.").arg(QString::fromStdString(current_config.mode));
    if (result) {
        block += QStringLiteral("\nResults: %1").arg(QString::fromStdString(result->results_file_path.string()));
        block += QStringLiteral("\nFigures: %1").arg(QString::fromStdString(result->figures_folder.string()));
    }
    log->appendPlainText(block);
}

}  // namespace elutra::gui
