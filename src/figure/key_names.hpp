#pragma once
// Key presses as short names: "enter", "up", "d", "D" (shift+d), "shift+delete", "ctrl+s".

#include <QString>
#include <Qt>

#include <string>

namespace elutra::figure {

// The name of a key press from Qt's key code, modifier state and produced text.
// Modifiers come first in the order ctrl, alt, shift, meta; for character keys shift
// is expressed by the character's case instead. Returns an empty name for keys
// that have none (media keys and the like).
[[nodiscard]] std::string key_name(int qt_key, Qt::KeyboardModifiers modifiers);

}  // namespace elutra::figure
