#pragma once
// Base of the two module pages: a back button, a title and a description, then
// whatever rows the page appends to _root_layout, and the routing of a run's console
// output into the page's log.

#include <QString>
#include <QWidget>
#include <functional>

#include "gui/console_to_log.hpp"

class QPlainTextEdit;
class QVBoxLayout;

namespace elutra::gui {

class ModulePage : public QWidget {
    Q_OBJECT

public:
    ModulePage(const QString& title, const QString& description, std::function<void()> on_back,
               QWidget* parent = nullptr);

protected:
    // While the returned guard lives, every line printed on standard output or standard
    // error also goes to log, coloured by its level:
    //   const auto routed = route_console_to(log);
    [[nodiscard]] static ConsoleToLog route_console_to(QPlainTextEdit* log);

    QVBoxLayout* _root_layout;  // owned by the page through Qt's parent ownership
};

}  // namespace elutra::gui
