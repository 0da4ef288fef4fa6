/*
 * Wraps the Qt line edit and push button placed on a figure in small handles that hold QPointers,
 * so each call first checks whether the widget still exists and otherwise does nothing or returns
 * empty or false. Callbacks are connected to Qt signals and run through guarded_call, so an error
 * ends up on standard error instead of unwinding through Qt's event loop.
 */
#include "figure/controls.hpp"

#include "figure/canvas.hpp"

#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace elutra::figure {

TextBox::TextBox(QLineEdit* edit, QLabel* label) : _edit(edit), _label(label) {}

Button::Button(QPushButton* button) : _button(button) {}

std::string TextBox::text() const { return _edit != nullptr ? _edit->text().toStdString() : std::string(); }

void TextBox::set_text(std::string_view text) {
    if (_edit != nullptr) {
        _edit->setText(detail::to_qstring(text));
    }
}

void TextBox::on_submit(std::function<void(const std::string&)> callback) {
    if (_edit == nullptr) {
        return;
    }
    QLineEdit* edit = _edit.data();
    // The edit is the connection's context object, so the connection ends when the edit is
    // destroyed. The text is copied when the signal fires. Each call adds another connection, and
    // earlier callbacks keep firing.
    QObject::connect(edit, &QLineEdit::editingFinished, edit, [edit, callback = std::move(callback)] {
        const std::string text = edit->text().toStdString();
        detail::guarded_call([&] { callback(text); });
    });
}

void TextBox::set_visible(bool visible) {
    // A box may have no label; whichever widgets exist are shown or hidden together.
    for (QWidget* widget : {static_cast<QWidget*>(_edit.data()), static_cast<QWidget*>(_label.data())}) {
        if (widget != nullptr) {
            widget->setVisible(visible);
        }
    }
}

// Only the edit decides, and only explicit hiding counts, not whether the window is shown.
bool TextBox::visible() const { return _edit != nullptr && !_edit->isHidden(); }

void Button::on_clicked(std::function<void()> callback) {
    if (_button != nullptr) {
        QObject::connect(_button.data(), &QPushButton::clicked, _button.data(),
                         [callback = std::move(callback)] { detail::guarded_call(callback); });
    }
}

void Button::set_visible(bool visible) {
    if (_button != nullptr) {
        _button->setVisible(visible);
    }
}

bool Button::visible() const { return _button != nullptr && !_button->isHidden(); }

}  // namespace elutra::figure
