#pragma once
// Message boxes of the FID windows, behind a replaceable function so that tests and scripts can
// answer them without a modal box.

#include <QMessageBox>

#include <functional>
#include <string>

class QWidget;

namespace elutra::fid {

// Shows one message: parent window, icon, title, text.
using ShowMessage =
    std::function<void(QWidget* parent, QMessageBox::Icon icon, const std::string& title, const std::string& text)>;

// A modal QMessageBox with an OK button.
[[nodiscard]] ShowMessage modal_message_box();

}  // namespace elutra::fid
