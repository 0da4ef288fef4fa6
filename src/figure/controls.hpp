#pragma once
// Text-entry boxes and buttons placed on a figure (see Figure::add_text_box and
// Figure::add_button). Handles are small values; they do nothing once the
// figure is gone.

#include <QLabel>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>

#include <functional>
#include <string>
#include <string_view>

namespace elutra::figure {

class TextBox {
public:
    TextBox() = default;

    [[nodiscard]] std::string text() const;
    void set_text(std::string_view text);
    // Called with the box's text when the user presses Enter in it or leaves it
    // after editing. Errors escaping the callback are written to standard error.
    void on_submit(std::function<void(const std::string&)> callback);
    void set_visible(bool visible);
    [[nodiscard]] bool visible() const;
    // The Qt widget, for tests that type into it.
    [[nodiscard]] QLineEdit* widget() const { return _edit.data(); }

private:
    friend class Figure;
    TextBox(QLineEdit* edit, QLabel* label);

    QPointer<QLineEdit> _edit;
    QPointer<QLabel> _label;
};

class Button {
public:
    Button() = default;

    // Called when the button is clicked. Errors escaping it are written to standard error.
    void on_clicked(std::function<void()> callback);
    void set_visible(bool visible);
    [[nodiscard]] bool visible() const;
    [[nodiscard]] QPushButton* widget() const { return _button.data(); }

private:
    friend class Figure;
    explicit Button(QPushButton* button);

    QPointer<QPushButton> _button;
};

}  // namespace elutra::figure
