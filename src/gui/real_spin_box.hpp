#pragma once
// A real spin box that shows its value without trailing zeros ("2", "0.01", "48.25") while it takes
// as many decimals as it is set up for: "2.000000" claims a precision no setting has.

#include <QDoubleSpinBox>

namespace elutra::gui {

class RealSpinBox : public QDoubleSpinBox {
public:
    using QDoubleSpinBox::QDoubleSpinBox;

    [[nodiscard]] QString textFromValue(double value) const override;
};

}  // namespace elutra::gui
