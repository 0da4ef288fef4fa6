/*
 * A Qt dialog that edits its own copy of an IntegrationConfiguration, held in _config. The
 * constructor builds the General, HPLC and shared-parameter sections, then connects their signals.
 * Parameter controls are made from the peak parameter table through _add_control and kept in
 * _parameter_controls, so they can be found by name and read back. A finished folder edit or
 * Browse runs _refresh_from_folder, which re-derives the settings, refills the header boxes and
 * redraws the summary; _refresh_summary previews unsaved General edits on a throwaway copy. Save
 * runs _accept, which copies the controls into _config, checks the General requirements and
 * refreshes once more before closing.
 */
#include "gui/integration_configuration_dialog.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>
#include <iostream>

#include "gui/closed_set_text.hpp"
#include "gui/configuration_summary.hpp"
#include "gui/dispatch.hpp"
#include "gui/parameter_controls.hpp"
#include "gui/real_spin_box.hpp"
#include "integration/gdgt_meta_editor.hpp"
#include "io/error.hpp"

namespace elutra::gui {
namespace {

QString joined_names(const std::vector<std::string>& names) {
    QStringList parts;
    for (const auto& name : names) {
        parts << QString::fromStdString(name);
    }
    return parts.join(QStringLiteral(", "));
}

// Trimmed so that stray spaces typed around a header or folder never reach a lookup.
std::string trimmed_text(const QString& text) { return text.trimmed().toStdString(); }

// One end of the General time window, in the unit of the data's time column.
QDoubleSpinBox* window_spin(QWidget* parent, double value, const QString& help) {
    // Four decimals and a range of plus or minus one million let the window hold times in any unit
    // of the time column, including negative starts.
    auto* spin = new RealSpinBox(parent);
    spin->setDecimals(4);
    spin->setRange(-1'000'000.0, 1'000'000.0);
    spin->setSingleStep(1.0);
    spin->setValue(value);
    spin->setToolTip(help);
    return spin;
}

// The user sees why the dialog did not do what was asked; the console keeps a copy.
void report_problem(QWidget* parent, const QString& title, const std::exception& error) {
    // describe_error may give more detail than what(); the message box shows only what().
    std::cerr << describe_error(error) << '\n';
    QMessageBox::warning(parent, title, QString::fromUtf8(error.what()));
}

}  // namespace

std::vector<std::string> split_compound_names(const std::string& text) {
    std::vector<std::string> names;
    // Blank pieces are dropped. For example, " C1, ,C2 ," yields ["C1", "C2"], and text that is
    // empty or only commas yields an empty list.
    for (const QString& part : QString::fromStdString(text).split(',')) {
        if (const QString name = part.trimmed(); !name.isEmpty()) {
            names.push_back(name.toStdString());
        }
    }
    return names;
}

IntegrationConfigurationDialog::IntegrationConfigurationDialog(const IntegrationConfiguration& config,
                                                               QWidget* parent)
    : QDialog(parent), _config(config) {
    // Both are stored members, so the Browse button and the compound editor call whatever is
    // assigned to them after construction.
    choose_folder = [](QWidget* owner, const QString& title, const QString& start) {
        return QFileDialog::getExistingDirectory(owner, title, start);
    };
    edit_meta = [](const model::GdgtMetaSet& set, QWidget* owner) {
        return integration::edit_gdgt_meta_qt(set, owner);
    };
    setWindowTitle(QStringLiteral("Configure Peak Integration"));
    resize(820, 780);

    auto* layout = new QVBoxLayout(this);
    auto* intro = new QLabel(
        QStringLiteral("Load a data folder and verify the settings before launching the existing integration logic."),
        this);
    intro->setWordWrap(true);
    layout->addWidget(intro);

    mode_label = new QLabel(QStringLiteral("Processing Mode: %1").arg(text_of(_config.mode)), this);
    layout->addWidget(mode_label);

    auto* folder_row = new QHBoxLayout();
    input_folder_edit = new QLineEdit(QString::fromStdString(_config.input_folder), this);
    input_folder_edit->setPlaceholderText(QStringLiteral("Select or enter folder location of samples"));
    auto* browse = new QPushButton(QStringLiteral("Browse"), this);
    folder_row->addWidget(input_folder_edit, 1);
    folder_row->addWidget(browse);
    layout->addLayout(folder_row);

    layout->addWidget(new QLabel(QStringLiteral("Mode Settings"), this));
    summary_box = new QPlainTextEdit(this);
    summary_box->setReadOnly(true);
    summary_box->setMinimumHeight(170);
    layout->addWidget(summary_box);

    // The sections are built before any connect call, because the connections and the start-up
    // calls below use the widgets they create.
    general_section = _build_general_section();
    layout->addWidget(general_section);
    hplc_section = _build_hplc_section();
    layout->addWidget(hplc_section);
    shared_settings_widget = _build_shared_settings();
    layout->addWidget(shared_settings_widget);

    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Cancel | QDialogButtonBox::Save, this);
    layout->addWidget(buttons);

    // Typing only restyles the folder box; the folder is re-read only when editing finishes, so a
    // half-typed path is not scanned on every keystroke.
    connect(input_folder_edit, &QLineEdit::textChanged, this, &IntegrationConfigurationDialog::_folder_text_changed);
    connect(input_folder_edit, &QLineEdit::editingFinished, this, &IntegrationConfigurationDialog::_refresh_from_folder);
    connect(browse, &QPushButton::clicked, this, &IntegrationConfigurationDialog::_browse_input_folder);
    connect(general_time_header_combo, &QComboBox::currentTextChanged, this,
            &IntegrationConfigurationDialog::_general_time_header_changed);
    connect(deconvolution_checkbox, &QCheckBox::toggled, this, &IntegrationConfigurationDialog::_sync_general_fit_controls);
    connect(edit_hplc_button, &QPushButton::clicked, this, &IntegrationConfigurationDialog::_edit_hplc_meta);
    connect(buttons, &QDialogButtonBox::accepted, this, &IntegrationConfigurationDialog::_accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    // Runs last, once every widget exists. _refresh_from_folder fills the header boxes, shows or
    // hides the sections and writes the first summary.
    _reload_histories();
    _update_folder_placeholder_style(input_folder_edit->text());
    _sync_general_fit_controls(deconvolution_checkbox->isChecked());
    _refresh_from_folder();
}

QWidget* IntegrationConfigurationDialog::_build_general_section() {
    auto* section = new QWidget(this);
    auto* layout = new QVBoxLayout(section);

    auto* headers = new QGridLayout();
    general_time_header_combo = new QComboBox(section);
    // The header boxes are editable, so a header that was not detected can still be typed in.
    general_time_header_combo->setEditable(true);
    general_signal_header_combo = new QComboBox(section);
    general_signal_header_combo->setEditable(true);
    headers->addWidget(new QLabel(QStringLiteral("Time Column Header"), section), 0, 0);
    headers->addWidget(general_time_header_combo, 0, 1);
    headers->addWidget(new QLabel(QStringLiteral("Signal Column Header"), section), 1, 0);
    headers->addWidget(general_signal_header_combo, 1, 1);
    headers->setColumnStretch(1, 1);  // the boxes take the width, next to their labels
    layout->addLayout(headers);

    auto* history_row = new QHBoxLayout();
    // Each item shows the joined names and carries the names as a QStringList in its data. Load
    // and Delete read that data.
    compound_history_combo = new QComboBox(section);
    auto* load = new QPushButton(QStringLiteral("Load"), section);
    auto* remove = new QPushButton(QStringLiteral("Delete"), section);
    history_row->addWidget(new QLabel(QStringLiteral("Saved Compound Lists"), section));
    history_row->addWidget(compound_history_combo, 1);
    history_row->addWidget(load);
    history_row->addWidget(remove);
    layout->addLayout(history_row);
    connect(load, &QPushButton::clicked, this, &IntegrationConfigurationDialog::_load_selected_history);
    connect(remove, &QPushButton::clicked, this, &IntegrationConfigurationDialog::_delete_selected_history);

    general_compounds_edit = new QLineEdit(joined_names(_config.general_compounds), section);
    general_compounds_edit->setPlaceholderText(QStringLiteral("Compound Names (comma-separated)"));
    layout->addWidget(general_compounds_edit);

    auto* window_row = new QHBoxLayout();
    general_window_start_spin = window_spin(
        section, _config.general_window.start,
        QStringLiteral("First time the analysis window shows, in the time column's unit"));
    general_window_end_spin = window_spin(
        section, _config.general_window.end,
        QStringLiteral("Last time the analysis window shows, in the time column's unit"));
    window_row->addWidget(new QLabel(QStringLiteral("Window Start"), section));
    window_row->addWidget(general_window_start_spin);
    window_row->addSpacing(12);  // as wide a gap as the settings grid below
    window_row->addWidget(new QLabel(QStringLiteral("Window End"), section));
    window_row->addWidget(general_window_end_spin);
    layout->addLayout(window_row);

    auto* fit_row = new QHBoxLayout();
    // These three come from the parameter table, so their starting state is read from
    // _config.parameters. They are also registered in _parameter_controls, which lets
    // _read_controls find them by name.
    asymmetric_checkbox = static_cast<QCheckBox*>(_add_control(section, "use_asymmetric_peak_integration"));
    deconvolution_checkbox = static_cast<QCheckBox*>(_add_control(section, "enable_peak_deconvolution"));
    fit_row->addWidget(asymmetric_checkbox);
    fit_row->addWidget(deconvolution_checkbox);
    layout->addLayout(fit_row);

    clip_negative_checkbox = static_cast<QCheckBox*>(_add_control(section, "clip_negative_amplitudes"));
    layout->addWidget(clip_negative_checkbox);
    return section;
}

QWidget* IntegrationConfigurationDialog::_build_hplc_section() {
    auto* section = new QWidget(this);
    auto* layout = new QVBoxLayout(section);
    auto* row = new QHBoxLayout();
    edit_hplc_button = new QPushButton(QStringLiteral("Edit HPLC Settings"), section);
    row->addWidget(new QLabel(QStringLiteral("Multi-channel compound mapping"), section));
    row->addStretch();
    row->addWidget(edit_hplc_button);
    layout->addLayout(row);
    hplc_normalization_checkbox = new QCheckBox(QStringLiteral("Enable Time Normalization"), section);
    // Starts from the saved setting; _accept reads it back and forces it off in General mode.
    hplc_normalization_checkbox->setChecked(_config.normalize_by_standard);
    layout->addWidget(hplc_normalization_checkbox);
    return section;
}

QWidget* IntegrationConfigurationDialog::_build_shared_settings() {
    auto* widget = new QWidget(this);
    auto* grid = new QGridLayout(widget);
    grid->setHorizontalSpacing(18);  // keeps the right-hand labels clear of the left-hand fields
    // Every parameter with a place in the grid gets its label and control there.
    for (const auto& parameter : model::peak_parameter_table()) {
        // Parameters without a grid place are skipped here. Some of them get their controls in the
        // General section instead.
        if (parameter.shown.row < 0) {
            continue;
        }
        grid->addWidget(new QLabel(qt_text(parameter.shown.label), widget), parameter.shown.row,
                        parameter.shown.column);
        grid->addWidget(_add_control(widget, parameter.name), parameter.shown.row, parameter.shown.column + 1);
    }
    // These lookups depend on the loop above having registered each name. _control returns nullptr
    // for a name that is not registered.
    peak_neighborhood_spin = static_cast<QSpinBox*>(_control("peak_neighborhood_n"));
    smoothing_window_spin = static_cast<QSpinBox*>(_control("smoothing_window"));
    smoothing_factor_spin = static_cast<QSpinBox*>(_control("smoothing_factor"));
    gaussian_iterations_spin = static_cast<QSpinBox*>(_control("gaus_iterations"));
    minimum_peak_spin = static_cast<QDoubleSpinBox*>(_control("minimum_peak_amplitude"));
    maximum_peak_spin = static_cast<QDoubleSpinBox*>(_control("maximum_peak_amplitude"));
    peak_boundary_spin = static_cast<QDoubleSpinBox*>(_control("peak_boundary_derivative_sensitivity"));
    peak_prominence_spin = static_cast<QDoubleSpinBox*>(_control("peak_prominence"));
    return widget;
}

QWidget* IntegrationConfigurationDialog::_add_control(QWidget* parent, std::string_view name) {
    // Every control is made from the parameter's table entry and given its value from
    // _config.parameters. The table entry and the control are then paired for later lookups and
    // read-back.
    const auto& parameter = model::parameter_named(model::peak_parameter_table(), name);
    QWidget* control = make_parameter_control(parent, parameter, _config.parameters);
    _parameter_controls.emplace_back(&parameter, control);
    return control;
}

QWidget* IntegrationConfigurationDialog::_control(std::string_view name) const {
    // A linear search over the registered controls that returns the first control with that name.
    for (const auto& [parameter, control] : _parameter_controls) {
        if (parameter->name == name) {
            return control;
        }
    }
    return nullptr;
}

void IntegrationConfigurationDialog::_read_controls(IntegrationConfiguration& target,
                                                    std::initializer_list<std::string_view> names) const {
    for (const std::string_view name : names) {
        const auto& parameter = model::parameter_named(model::peak_parameter_table(), name);
        // Each named control writes its current value into the matching field of
        // target.parameters. The other fields stay as they are.
        read_parameter_control(_control(name), parameter, target.parameters);
    }
}

void IntegrationConfigurationDialog::keyPressEvent(QKeyEvent* event) {
    // Enter finishes the field it was typed in (the folder edit refreshes the summary); it must
    // not also press Save and close the dialog. Save is a click; Escape still cancels.
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        event->accept();
        return;
    }
    QDialog::keyPressEvent(event);
}

QString IntegrationConfigurationDialog::_folder_text() const { return input_folder_edit->text().trimmed(); }

void IntegrationConfigurationDialog::_browse_input_folder() {
    const QString folder = choose_folder(this, QStringLiteral("Select Integration Input Folder"), _folder_text());
    // An empty result means the folder chooser was cancelled, so the current folder is kept.
    if (folder.isEmpty()) {
        return;
    }
    input_folder_edit->setText(folder);
    // setText fires textChanged but not editingFinished, so the refresh has to be called here.
    _refresh_from_folder();
}

void IntegrationConfigurationDialog::_folder_text_changed(const QString& text) {
    _update_folder_placeholder_style(text);
}

void IntegrationConfigurationDialog::_update_folder_placeholder_style(const QString& text) {
    QFont font = input_folder_edit->font();
    // The italic font marks the box as blank, leaving only its placeholder text to show.
    font.setItalic(text.trimmed().isEmpty());
    input_folder_edit->setFont(font);
}

void IntegrationConfigurationDialog::_update_window_bounds_from_header(const QString& header) {
    // Bounds are looked up only in General mode, with a folder and a non-blank header, because
    // each lookup reads every CSV file in full.
    if (!_is_general() || _folder_text().isEmpty() || header.trimmed().isEmpty()) {
        return;
    }
    try {
        const auto [minimum, maximum] =
            detect_general_window_bounds(_folder_text().toStdString(), trimmed_text(header));
        general_window_start_spin->setValue(minimum);
        general_window_end_spin->setValue(maximum);
    } catch (const std::exception&) {
        // The window keeps its values when the range cannot be found.
    }
}

void IntegrationConfigurationDialog::_general_time_header_changed(const QString& text) {
    // The window is updated before the summary so that the summary shows the new bounds.
    _update_window_bounds_from_header(text);
    _refresh_summary();
}

void IntegrationConfigurationDialog::_reload_histories() {
    // The box is cleared first, so a reload after a delete shows only the lists that remain.
    compound_history_combo->clear();
    for (const auto& list : available_compound_histories()) {
        QStringList names;
        for (const auto& name : list) {
            names << QString::fromStdString(name);
        }
        compound_history_combo->addItem(names.join(QStringLiteral(", ")), names);
    }
}

void IntegrationConfigurationDialog::_load_selected_history() {
    const QStringList names = compound_history_combo->currentData().toStringList();
    // With no saved lists the current data is empty, and the compound field is left as typed.
    if (!names.isEmpty()) {
        general_compounds_edit->setText(names.join(QStringLiteral(", ")));
    }
}

void IntegrationConfigurationDialog::_delete_selected_history() {
    const QStringList names = compound_history_combo->currentData().toStringList();
    if (names.isEmpty()) {
        return;
    }
    CompoundList list;
    for (const QString& name : names) {
        list.push_back(name.toStdString());
    }
    try {
        remove_compound_history(list);
    } catch (const std::exception& error) {
        report_problem(this, QStringLiteral("Compound lists"), error);
    }
    // The box is reloaded even when removal fails, so it always shows the stored lists.
    _reload_histories();
}

void IntegrationConfigurationDialog::_set_general_header_options(const GeneralHeaderOptions& options) {
    general_header_options = options.headers;
    const std::string typed_time = trimmed_text(general_time_header_combo->currentText());
    const std::string typed_signal = trimmed_text(general_signal_header_combo->currentText());
    const auto first_non_empty = [](std::initializer_list<std::string> candidates) {
        for (const auto& candidate : candidates) {
            if (!candidate.empty()) {
                return candidate;
            }
        }
        return std::string{};
    };
    // The configuration's header wins, then the typed text, then the detected one. For example, an
    // empty configuration header, typed "Time" and detected "RT" give "Time".
    const std::string time = first_non_empty({_config.general_time_header, typed_time, options.time_header});
    const std::string signal = first_non_empty({_config.general_signal_header, typed_signal, options.signal_header});

    // Blocking the signals keeps the clearing and refilling below from firing
    // _general_time_header_changed once per item. The one window update is made explicitly at the
    // end.
    const QSignalBlocker block_time(general_time_header_combo);
    const QSignalBlocker block_signal(general_signal_header_combo);
    general_time_header_combo->clear();
    general_signal_header_combo->clear();
    for (const auto& header : options.headers) {
        general_time_header_combo->addItem(QString::fromStdString(header));
        general_signal_header_combo->addItem(QString::fromStdString(header));
    }
    // An editable combo box takes this text even when it is not among the listed headers.
    general_time_header_combo->setCurrentText(QString::fromStdString(time));
    general_signal_header_combo->setCurrentText(QString::fromStdString(signal));
    _update_window_bounds_from_header(QString::fromStdString(time));
}

void IntegrationConfigurationDialog::_edit_hplc_meta() {
    if (_config.mode != model::Mode::hplc) {
        return;
    }
    try {
        // On any exception the assignment does not happen, so _config keeps its previous compound
        // set.
        _config.gdgt_meta_set = edit_meta(_config.gdgt_meta_set, this);
    } catch (const std::exception& error) {
        report_problem(this, QStringLiteral("Compound editor"), error);
        return;
    }
    _refresh_summary();
}

void IntegrationConfigurationDialog::_refresh_from_folder() {
    _config.input_folder = _folder_text().toStdString();
    mode_label->setText(QStringLiteral("Processing Mode: %1").arg(text_of(_config.mode)));
    if (!_config.input_folder.empty()) {
        try {
            // This runs before the header options are set, so _config already holds the headers
            // derived for this folder, and _set_general_header_options prefers them.
            refresh_integration_config(_config);
            if (_is_general()) {
                _set_general_header_options(collect_general_header_options(_config.input_folder));
            }
        } catch (const std::exception&) {
            // The user may still be typing the folder: keep what the boxes hold.
        }
    }
    // These run even after a failed refresh, so the sections and summary always match the current
    // folder text.
    _update_mode_sections();
    _refresh_summary();
}

void IntegrationConfigurationDialog::_update_mode_sections() {
    // In FID mode both mode sections are hidden; only the shared settings and the summary stay
    // visible.
    general_section->setVisible(_is_general());
    hplc_section->setVisible(_config.mode == model::Mode::hplc);
    const bool has_folder = !_folder_text().isEmpty();
    for (QWidget* widget : {general_section, hplc_section, shared_settings_widget,
                            static_cast<QWidget*>(summary_box)}) {
        widget->setEnabled(has_folder);
    }
    // Re-applied because the asymmetric box's enabled state depends on the mode as well as on
    // deconvolution.
    _sync_general_fit_controls(deconvolution_checkbox->isChecked());
}

void IntegrationConfigurationDialog::_sync_general_fit_controls(bool deconvolution_on) {
    // Deconvolution and asymmetric integration are kept exclusive. Turning deconvolution on clears
    // the asymmetric box, which stays disabled outside General mode.
    if (deconvolution_on) {
        asymmetric_checkbox->setChecked(false);
    }
    asymmetric_checkbox->setEnabled(!deconvolution_on && _is_general());
}

void IntegrationConfigurationDialog::_copy_shared_controls(IntegrationConfiguration& target) const {
    for (const auto& [parameter, control] : _parameter_controls) {
        // Only controls with a grid place are read here; the General section's controls are read
        // by _copy_general_controls.
        if (parameter->shown.row >= 0) {
            read_parameter_control(control, *parameter, target.parameters);
        }
    }
}

void IntegrationConfigurationDialog::_copy_general_controls(IntegrationConfiguration& target) const {
    target.general_time_header = trimmed_text(general_time_header_combo->currentText());
    target.general_signal_header = trimmed_text(general_signal_header_combo->currentText());
    target.general_compounds = split_compound_names(general_compounds_edit->text().toStdString());
    target.general_window = {general_window_start_spin->value(), general_window_end_spin->value()};
    _read_controls(target,
                   {"enable_peak_deconvolution", "use_asymmetric_peak_integration", "clip_negative_amplitudes"});
    // This repeats the checkbox rule in the saved values. For example, both boxes checked save
    // asymmetric as false.
    target.parameters.use_asymmetric_peak_integration =
        target.parameters.use_asymmetric_peak_integration && !target.parameters.enable_peak_deconvolution;
}

void IntegrationConfigurationDialog::_refresh_summary() {
    try {
        if (_is_general()) {
            // The preview is a copy, so the summary reflects unsaved edits while _config stays
            // unchanged until Save.
            IntegrationConfiguration preview = _config;
            _copy_general_controls(preview);
            // Only these three shared values are read into the preview; the other shared controls
            // reach the summary only after Save.
            _read_controls(preview, {"minimum_peak_amplitude", "maximum_peak_amplitude", "peak_prominence"});
            const std::string text = summarize_integration_configuration(preview) +
                                     "\n\nConfigured channels and compounds:\n" + build_general_summary(preview);
            summary_box->setPlainText(QString::fromStdString(text));
        } else {
            summary_box->setPlainText(QString::fromStdString(summarize_integration_configuration(_config)));
        }
    } catch (const std::exception& error) {
        // A summary that cannot be built shows the reason in the box instead of an error dialog.
        summary_box->setPlainText(QStringLiteral("Mode: %1\nThis folder cannot be used in %1 mode: %2")
                                      .arg(text_of(_config.mode), QString::fromUtf8(error.what())));
    }
}

void IntegrationConfigurationDialog::_accept() {
    _config.input_folder = _folder_text().toStdString();
    if (_config.input_folder.empty()) {
        QMessageBox::warning(this, QStringLiteral("Missing folder"),
                             QStringLiteral("Select an input folder before continuing."));
        return;
    }
    // Shared values are copied first, then the normalization checkbox. General mode then overrides
    // normalization, because the HPLC checkbox is hidden there.
    _copy_shared_controls(_config);
    _config.normalize_by_standard = hplc_normalization_checkbox->isChecked();
    if (_is_general()) {
        _copy_general_controls(_config);
        _config.normalize_by_standard = false;
        // On a failed check the dialog stays open, but the values copied above are already in
        // _config.
        if (_config.general_time_header.empty() || _config.general_signal_header.empty()) {
            QMessageBox::warning(this, QStringLiteral("Missing headers"),
                                 QStringLiteral("General mode requires both time and signal headers."));
            return;
        }
        if (_config.general_compounds.empty()) {
            QMessageBox::warning(this, QStringLiteral("Missing compounds"),
                                 QStringLiteral("Provide at least one compound name for General mode."));
            return;
        }
    }
    try {
        // A final refresh fills the derived fields for the saved folder. If it throws, the dialog
        // stays open with the reason shown.
        refresh_integration_config(_config);
    } catch (const std::exception& error) {
        report_problem(this, QStringLiteral("Cannot save the configuration"), error);
        return;
    }
    // The dialog closes with the Accepted result only after the checks and the refresh have
    // succeeded.
    accept();
}

}  // namespace elutra::gui
