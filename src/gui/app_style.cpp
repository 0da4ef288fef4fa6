#include "gui/app_style.hpp"

namespace elutra::gui {

const QString APP_STYLE = QStringLiteral(
    "QWidget { background: #f5efe2; color: #2f3b43; font-size: 13px; }\n"
    "QLabel#appTitle { font-size: 30px; font-weight: 700; color: #24313a; }\n"
    "QLabel#appSubtitle { font-size: 14px; color: #51616d; }\n"
    "QLabel#pageTitle { font-size: 22px; font-weight: 700; color: #24313a; }\n"
    "QLabel#pageDescription { color: #51616d; }\n"
    "QFrame#moduleCard { background: #fcfaf6; border: 1px solid #d8ceb8; border-radius: 18px; padding: 16px; }\n"
    "QLabel#cardTitle { font-size: 18px; font-weight: 700; color: #24313a; }\n"
    "QLabel#cardBody { color: #51616d; }\n"
    // Texts on a card take the card's colour, not a band of the window's.
    "QFrame#moduleCard QLabel { background: transparent; }\n"
    "QLineEdit, QPlainTextEdit, QListWidget, QSpinBox, QDoubleSpinBox { background: #ffffff; border: 1px solid "
    "#c8bda5; border-radius: 8px; padding: 6px; }\n"
    // Styling a spin box's frame also takes its buttons' place and arrows away. Giving the buttons
    // a place inside the frame, and nothing else, lets the platform style draw them and their arrows
    // (a background or border on them would hide the arrows).
    "QSpinBox, QDoubleSpinBox { padding-right: 24px; }\n"
    "QSpinBox::up-button, QDoubleSpinBox::up-button, QSpinBox::down-button, QDoubleSpinBox::down-button { "
    "subcontrol-origin: padding; width: 22px; }\n"
    "QSpinBox::up-button, QDoubleSpinBox::up-button { subcontrol-position: top right; }\n"
    "QSpinBox::down-button, QDoubleSpinBox::down-button { subcontrol-position: bottom right; }\n"
    "QPushButton { background: #3b4954; color: #f7ece1; border: 0; border-radius: 10px; padding: 9px 14px; "
    "font-weight: 600; }\n"
    "QPushButton:hover { background: #30404c; }\n"
    "QPushButton:pressed { background: #24313a; }\n"
    // A button that cannot be pressed (Run during a run) must look it.
    "QPushButton:disabled { background: #c9c2b8; color: #7a746c; }\n");

}  // namespace elutra::gui
