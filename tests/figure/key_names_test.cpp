/*
 * Checks key_name against a table of Qt key codes and modifier sets. Names are short and mostly
 * lower case: shift on a letter gives a capital but is spelled out on keys like delete, ctrl and
 * alt are written as prefixes, a modifier key pressed alone gives its own name, and a key with no
 * name gives an empty string.
 */
#include <gtest/gtest.h>

#include "figure/key_names.hpp"

namespace elutra::figure {
namespace {

// One row of the table: a Qt key code, the modifiers held with it, and the name key_name must
// return for them.
struct KeyCase {
    int key;
    Qt::KeyboardModifiers modifiers;
    const char* name;
};

TEST(KeyNames, NamesKeysTheWayWindowsReportThem) {
    // Keypad keys carry KeypadModifier yet get the same names as the main keys, and ctrl+shift+S
    // comes out as "ctrl+S" because the capital already shows the shift.
    const KeyCase cases[] = {
        {Qt::Key_Return, Qt::NoModifier, "enter"},
        {Qt::Key_Enter, Qt::KeypadModifier, "enter"},
        {Qt::Key_Up, Qt::NoModifier, "up"},
        {Qt::Key_Down, Qt::KeypadModifier, "down"},
        {Qt::Key_Left, Qt::NoModifier, "left"},
        {Qt::Key_Right, Qt::NoModifier, "right"},
        {Qt::Key_D, Qt::NoModifier, "d"},
        {Qt::Key_W, Qt::NoModifier, "w"},
        {Qt::Key_D, Qt::ShiftModifier, "D"},
        {Qt::Key_Delete, Qt::ShiftModifier, "shift+delete"},
        {Qt::Key_Backspace, Qt::ShiftModifier, "shift+backspace"},
        {Qt::Key_Backspace, Qt::NoModifier, "backspace"},
        {Qt::Key_Delete, Qt::NoModifier, "delete"},
        {Qt::Key_Escape, Qt::NoModifier, "escape"},
        {Qt::Key_S, Qt::ControlModifier, "ctrl+s"},
        {Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier, "ctrl+S"},
        {Qt::Key_Delete, Qt::ControlModifier | Qt::ShiftModifier, "ctrl+shift+delete"},
        {Qt::Key_Up, Qt::AltModifier, "alt+up"},
        {Qt::Key_Shift, Qt::ShiftModifier, "shift"},
        {Qt::Key_Control, Qt::ControlModifier, "control"},
        {Qt::Key_1, Qt::NoModifier, "1"},
        {Qt::Key_Space, Qt::NoModifier, " "},
        {Qt::Key_F5, Qt::NoModifier, "f5"},
        {Qt::Key_VolumeUp, Qt::NoModifier, ""},
    };
    for (const auto& [key, modifiers, name] : cases) {
        // The message prints the raw key code and modifier bits, so a failing row can be told
        // apart from the others.
        EXPECT_EQ(key_name(key, modifiers), name) << "key code " << key << ", modifiers " << modifiers.toInt();
    }
}

}  // namespace
}  // namespace elutra::figure
