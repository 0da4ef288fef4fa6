#pragma once
// Model texts as Qt strings: a closed-set member for a label, all of a set for a combo box.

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
    for (const auto& text : model::all_texts<Enum>()) {
        texts << QString::fromStdString(text);
    }
    return texts;
}

template <class Enum>
Enum member_of(const QString& text) {
    return model::from_text<Enum>(text.toStdString());
}

}  // namespace elutra::gui
