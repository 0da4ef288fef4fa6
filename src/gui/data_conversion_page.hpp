#pragma once
// Converts a raw instrument folder to CSV files and logs what was written.

#include <functional>

#include "gui/module_page.hpp"

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPlainTextEdit;

namespace elutra::gui {

class DataConversionPage : public ModulePage {
    Q_OBJECT

public:
    explicit DataConversionPage(std::function<void()> on_back, QWidget* parent = nullptr);

    // The folder chooser, opened at `start` (the folder already typed); returns an empty text when
    // dismissed. Replaceable in tests.
    std::function<QString(QWidget* parent, const QString& title, const QString& start)> choose_folder;

    QComboBox* data_type_combo;
    QLineEdit* input_edit;
    QLineEdit* output_edit;
    QCheckBox* keep_going_check;
    QPlainTextEdit* log;

    void _browse_input();
    void _browse_output();
    void _run_conversion();
};

}  // namespace elutra::gui
