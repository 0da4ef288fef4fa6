#pragma once
// The modal dialog in which the user picks the input folder and checks the settings
// of a peak-integration run. It edits its own deep copy of the configuration.

#include <QDialog>
#include <functional>
#include <initializer_list>
#include <string_view>
#include <utility>
#include <vector>

#include "gui/general_headers.hpp"
#include "gui/integration_configuration.hpp"

class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace elutra::gui {

class IntegrationConfigurationDialog : public QDialog {
    Q_OBJECT

public:
    explicit IntegrationConfigurationDialog(const IntegrationConfiguration& config, QWidget* parent = nullptr);

    // A new deep copy of the dialog's configuration; take it after acceptance.
    [[nodiscard]] IntegrationConfiguration configuration() const { return _config; }

    // Seams for tests and embedding: the folder chooser (returns an empty text when
    // dismissed) and the compound metadata editor.
    std::function<QString(QWidget* parent, const QString& title, const QString& start)> choose_folder;
    std::function<model::GdgtMetaSet(const model::GdgtMetaSet&, QWidget*)> edit_meta;

    std::vector<std::string> general_header_options;

    // Widgets, owned through Qt's parent ownership.
    QLabel* mode_label;
    QLineEdit* input_folder_edit;
    QPlainTextEdit* summary_box;
    QWidget* general_section;
    QWidget* hplc_section;
    QWidget* shared_settings_widget;
    QComboBox* general_time_header_combo;
    QComboBox* general_signal_header_combo;
    QComboBox* compound_history_combo;
    QLineEdit* general_compounds_edit;
    QDoubleSpinBox* general_window_start_spin;
    QDoubleSpinBox* general_window_end_spin;
    QCheckBox* asymmetric_checkbox;
    QCheckBox* deconvolution_checkbox;
    QCheckBox* clip_negative_checkbox;
    QPushButton* edit_hplc_button;
    QCheckBox* hplc_normalization_checkbox;
    QSpinBox* peak_neighborhood_spin;
    QSpinBox* smoothing_window_spin;
    QSpinBox* smoothing_factor_spin;
    QSpinBox* gaussian_iterations_spin;
    QDoubleSpinBox* minimum_peak_spin;
    QDoubleSpinBox* maximum_peak_spin;
    QDoubleSpinBox* peak_boundary_spin;
    QDoubleSpinBox* peak_prominence_spin;

    void _browse_input_folder();
    void _folder_text_changed(const QString& text);
    void _update_folder_placeholder_style(const QString& text);
    void _update_window_bounds_from_header(const QString& header);
    void _general_time_header_changed(const QString& text);
    void _reload_histories();
    void _load_selected_history();
    void _delete_selected_history();
    void _set_general_header_options(const GeneralHeaderOptions& options);
    void _edit_hplc_meta();
    void _refresh_from_folder();
    void _update_mode_sections();
    void _sync_general_fit_controls(bool deconvolution_on);
    void _refresh_summary();
    void _accept();

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    QWidget* _build_general_section();
    QWidget* _build_hplc_section();
    QWidget* _build_shared_settings();
    // The General settings as the controls show them.
    void _copy_general_controls(IntegrationConfiguration& target) const;
    void _copy_shared_controls(IntegrationConfiguration& target) const;
    // A control made from the parameter table's row of that name, remembered for reading back.
    QWidget* _add_control(QWidget* parent, std::string_view name);
    [[nodiscard]] QWidget* _control(std::string_view name) const;
    void _read_controls(IntegrationConfiguration& target, std::initializer_list<std::string_view> names) const;
    [[nodiscard]] bool _is_general() const { return _config.mode == model::Mode::general; }
    [[nodiscard]] QString _folder_text() const;

    IntegrationConfiguration _config;
    std::vector<std::pair<const model::Parameter<model::PeakParameters>*, QWidget*>> _parameter_controls;
};

// "A, , B," -> {"A", "B"}
std::vector<std::string> split_compound_names(const std::string& text);

}  // namespace elutra::gui
