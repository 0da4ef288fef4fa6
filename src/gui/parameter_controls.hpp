#pragma once
// Dialog controls made from a parameter table row: a spin box with the row's range, step, decimals,
// unit (as a suffix) and tooltip (an optional real shows the row's absent text at its minimum), or a
// check box for a flag. Reading a control back writes the value into the settings struct.

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QSpinBox>
#include <QString>
#include <optional>
#include <type_traits>
#include <variant>

#include "gui/closed_set_text.hpp"
#include "gui/real_spin_box.hpp"
#include "model/parameter_table.hpp"

namespace elutra::gui {

// " points" after a value in points; nothing for a pure number.
template <class Settings>
QString unit_suffix(const model::Parameter<Settings>& parameter) {
    return parameter.unit.empty() ? QString() : QLatin1Char(' ') + qt_text(parameter.unit);
}

ELUTRA_BEGIN_FIELD_VISITS

template <class Settings>
QWidget* make_parameter_control(QWidget* parent, const model::Parameter<Settings>& parameter, const Settings& values) {
    QWidget* control = std::visit(
        [&](auto member) -> QWidget* {
            const auto& value = values.*member;
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, bool>) {
                auto* box = new QCheckBox(qt_text(parameter.shown.label), parent);
                box->setChecked(value);
                return box;
            } else if constexpr (std::is_same_v<Value, long>) {
                auto* spin = new QSpinBox(parent);
                spin->setRange(static_cast<int>(parameter.minimum), static_cast<int>(parameter.maximum));
                spin->setSingleStep(static_cast<int>(parameter.shown.step));
                spin->setSuffix(unit_suffix(parameter));
                spin->setValue(static_cast<int>(value));
                return spin;
            } else {
                auto* spin = new RealSpinBox(parent);
                spin->setDecimals(parameter.shown.decimals);
                spin->setRange(parameter.minimum, parameter.maximum);
                spin->setSingleStep(parameter.shown.step);
                spin->setSuffix(unit_suffix(parameter));
                if constexpr (std::is_same_v<Value, std::optional<double>>) {
                    spin->setSpecialValueText(qt_text(parameter.shown.absent_text));
                    spin->setValue(value.value_or(parameter.minimum));
                } else {
                    spin->setValue(value);
                }
                return spin;
            }
        },
        parameter.field);
    control->setToolTip(qt_text(model::described_help(parameter)));
    return control;
}

// The control's value into settings; an optional real below the row's present_from is absent.
template <class Settings>
void read_parameter_control(const QWidget* control, const model::Parameter<Settings>& parameter, Settings& settings) {
    std::visit(
        [&](auto member) {
            auto& value = settings.*member;
            using Value = std::decay_t<decltype(value)>;
            if constexpr (std::is_same_v<Value, bool>) {
                value = static_cast<const QCheckBox*>(control)->isChecked();
            } else if constexpr (std::is_same_v<Value, long>) {
                value = static_cast<const QSpinBox*>(control)->value();
            } else if constexpr (std::is_same_v<Value, std::optional<double>>) {
                const double shown = static_cast<const QDoubleSpinBox*>(control)->value();
                value = shown >= parameter.shown.present_from ? std::optional<double>(shown) : std::nullopt;
            } else {
                value = static_cast<const QDoubleSpinBox*>(control)->value();
            }
        },
        parameter.field);
}

ELUTRA_END_FIELD_VISITS

}  // namespace elutra::gui
