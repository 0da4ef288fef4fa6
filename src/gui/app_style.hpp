#pragma once
// The application-wide style sheet.

#include <QString>

namespace elutra::gui {

extern const QString APP_STYLE;  // NOLINT(readability-identifier-naming): its established name

}  // namespace elutra::gui
