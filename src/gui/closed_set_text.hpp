#pragma once
// The texts of the model's closed sets as Qt strings: a label shows a member, a combo box lists all.

#include <QString>
#include <QStringList>

#include "model/closed_sets.hpp"

namespace elutra::gui {

inline QString qt_text(std::string_view text) {
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

template <class Enum>
QString text_of(Enum value) {
    return qt_text(model::to_text(value));
}

// Every member's text in table order, for a combo box.
template <class Enum>
QStringList texts_of() {
    QStringList texts;
    for (const auto& [member, text] : model::ClosedSet<Enum>::texts) {
        texts << qt_text(text);
    }
    return texts;
}

template <class Enum>
Enum member_of(const QString& text) {
    return model::from_text<Enum>(text.toStdString());
}

}  // namespace elutra::gui
