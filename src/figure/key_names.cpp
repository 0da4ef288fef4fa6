/*
 * Turns a Qt key code and modifier state into a short name. Named keys come from a fixed table,
 * and other codes from 1 to 0x7e are treated as characters whose case carries shift. Each held
 * modifier is then prefixed in the order ctrl, alt, shift, meta, except the modifier being pressed
 * itself. Example: Qt::Key_S gives "ctrl+s" with control, "S" with shift, and Qt::Key_Delete gives
 * "shift+delete".
 */
#include "figure/key_names.hpp"

#include <array>
#include <tuple>
#include <cctype>
#include <string_view>
#include <utility>

namespace elutra::figure {
namespace {

// Searched linearly by special_name; Return and Enter share a name, as do Tab and Backtab.
constexpr std::pair<int, std::string_view> special_keys[] = {
    {Qt::Key_Control, "control"},   {Qt::Key_Shift, "shift"},       {Qt::Key_Alt, "alt"},
    {Qt::Key_Meta, "meta"},         {Qt::Key_Super_L, "super"},     {Qt::Key_Super_R, "super"},
    {Qt::Key_CapsLock, "caps_lock"}, {Qt::Key_Return, "enter"},     {Qt::Key_Enter, "enter"},
    {Qt::Key_Escape, "escape"},     {Qt::Key_Backspace, "backspace"}, {Qt::Key_Delete, "delete"},
    {Qt::Key_Insert, "insert"},     {Qt::Key_Home, "home"},         {Qt::Key_End, "end"},
    {Qt::Key_PageUp, "pageup"},     {Qt::Key_PageDown, "pagedown"}, {Qt::Key_Tab, "tab"},
    {Qt::Key_Backtab, "tab"},       {Qt::Key_Left, "left"},         {Qt::Key_Up, "up"},
    {Qt::Key_Right, "right"},       {Qt::Key_Down, "down"},         {Qt::Key_Pause, "pause"},
    {Qt::Key_SysReq, "sysreq"},     {Qt::Key_Clear, "clear"},       {Qt::Key_Print, "print"},
    {Qt::Key_F1, "f1"},             {Qt::Key_F2, "f2"},             {Qt::Key_F3, "f3"},
    {Qt::Key_F4, "f4"},             {Qt::Key_F5, "f5"},             {Qt::Key_F6, "f6"},
    {Qt::Key_F7, "f7"},             {Qt::Key_F8, "f8"},             {Qt::Key_F9, "f9"},
    {Qt::Key_F10, "f10"},           {Qt::Key_F11, "f11"},           {Qt::Key_F12, "f12"},
};

// The array order fixes the prefix order. Each modifier's key code lets a lone modifier press skip
// its own prefix, so pressing Shift alone gives "shift", not "shift+shift".
constexpr std::array<std::tuple<Qt::KeyboardModifier, int, std::string_view>, 4> modifier_keys{{
    {Qt::ControlModifier, Qt::Key_Control, "ctrl"},
    {Qt::AltModifier, Qt::Key_Alt, "alt"},
    {Qt::ShiftModifier, Qt::Key_Shift, "shift"},
    {Qt::MetaModifier, Qt::Key_Meta, "meta"},
}};

// An empty result means the code is not in the table, and key_name then treats it as a character
// key.
std::string_view special_name(int qt_key) {
    for (const auto& [key, name] : special_keys) {
        if (key == qt_key) {
            return name;
        }
    }
    return {};
}

}  // namespace

std::string key_name(int qt_key, Qt::KeyboardModifiers modifiers) {
    std::string base{special_name(qt_key)};
    bool shift_in_case = false;
    if (base.empty()) {
        // Character keys: Qt reports letters by their upper-case code.
        if (qt_key <= 0 || qt_key > 0x7e) {
            return {};
        }
        const char c = static_cast<char>(qt_key);
        shift_in_case = true;
        // Without shift, the character is lowered: Key_D (0x44) gives "d", and with shift it gives
        // "D".
        base = std::string(1, modifiers.testFlag(Qt::ShiftModifier)
                                  ? c
                                  : static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
    }
    std::string name;
    for (const auto& [modifier, key, text] : modifier_keys) {
        // Skips modifiers that are not held, the modifier that is itself the pressed key, and
        // shift on character keys, whose case already shows it.
        if (!modifiers.testFlag(modifier) || key == qt_key || (shift_in_case && modifier == Qt::ShiftModifier)) {
            continue;
        }
        name.append(text).push_back('+');
    }
    return name + base;
}

}  // namespace elutra::figure
