#pragma once
// The small dialog that edits the stored FID peak labels (see fid/peak_label_file.hpp).

#include <QDialog>

#include <filesystem>

#include "fid/peak_label_file.hpp"
#include "fid/window/user_messages.hpp"

class QLineEdit;
class QPushButton;

namespace elutra::fid {

// The editing dialog: labels and limits as comma-separated text, and "Save".
class PeakLabelEditor : public QDialog {
public:
    explicit PeakLabelEditor(std::filesystem::path path = default_peak_labels_path(),
                             ShowMessage show_message = modal_message_box());

    // Reads both fields and saves them; on success reports "Saved to {path}" and accepts the
    // dialog, otherwise reports "Failed to save: {e}" and stays open.
    void save_and_exit();

    [[nodiscard]] QLineEdit* labels_edit() const { return _labels_edit; }
    [[nodiscard]] QLineEdit* limits_edit() const { return _limits_edit; }
    [[nodiscard]] QPushButton* save_button() const { return _save_button; }

private:
    std::filesystem::path _path;
    ShowMessage _show_message;
    QLineEdit* _labels_edit;
    QLineEdit* _limits_edit;
    QPushButton* _save_button;
};

// Makes sure a GUI application exists, then runs the editor modally. Closing it without "Save"
// writes nothing.
void peak_label_editor(const std::filesystem::path& path = default_peak_labels_path());

}  // namespace elutra::fid
