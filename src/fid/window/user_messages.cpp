/*
 * Supplies the default ShowMessage: a callable that shows a modal QMessageBox and blocks until OK
 * is pressed.
 */
#include "fid/window/user_messages.hpp"

namespace elutra::fid {

ShowMessage modal_message_box() {
    return [](QWidget* parent, QMessageBox::Icon icon, const std::string& title, const std::string& text) {
        QMessageBox box(icon, QString::fromStdString(title), QString::fromStdString(text), QMessageBox::Ok, parent);
        box.exec();
    };
}

}  // namespace elutra::fid
