#pragma once
// Base of the two module pages: a back button, a title and a description, then
// whatever rows the page appends to _root_layout.

#include <QString>
#include <QWidget>
#include <functional>

class QVBoxLayout;

namespace elutra::gui {

class ModulePage : public QWidget {
    Q_OBJECT

public:
    ModulePage(const QString& title, const QString& description, std::function<void()> on_back,
               QWidget* parent = nullptr);

protected:
    QVBoxLayout* _root_layout;  // owned by the page through Qt's parent ownership
};

}  // namespace elutra::gui
