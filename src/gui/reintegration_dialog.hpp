#pragma once
// The samples of a finished HPLC or General folder, any of which can be integrated again: its
// analysis windows open with the picks its record holds, and once the user has corrected them and
// pressed Enter, that sample's row, record, figures and audit file are saved again; the other
// samples' files are left alone.

#include <QDialog>

#include "integration/reintegration.hpp"
#include "model/method.hpp"

class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;

namespace elutra::gui {

class ReintegrationDialog : public QDialog {
    Q_OBJECT

public:
    // method: how the folder was integrated (its settings, groups and alignment); stamp: what the
    // audit of a re-integrated sample records of it; log: where the outcome is written.
    ReintegrationDialog(integration::FinishedFolder folder, model::Method method, model::MethodStamp stamp,
                        QPlainTextEdit* log, QWidget* parent = nullptr);

    QListWidget* sample_list;
    QPushButton* reintegrate_button;

    // Re-integrates the selected sample; nothing is written when a window is closed before Enter.
    void reintegrate_selected();

private:
    integration::FinishedFolder _folder;
    model::Method _method;
    model::MethodStamp _stamp;
    QPlainTextEdit* _log;
};

}  // namespace elutra::gui
