/*
 * Builds the top of each module page: a back-button row, a title label and a description label.
 * Subclasses then append their own rows to _root_layout. route_console_to wraps a log widget in a
 * ConsoleToLog guard whose callback appends each console line to that widget with its level.
 */
#include "gui/module_page.hpp"

#include <QCoreApplication>
#include <QHBoxLayout>
#include <QPlainTextEdit>
#include <QPointer>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

namespace elutra::gui {

ModulePage::ModulePage(const QString& title, const QString& description, std::function<void()> on_back,
                       QWidget* parent)
    : QWidget(parent), _root_layout(new QVBoxLayout(this)) {
    _root_layout->setContentsMargins(0, 0, 0, 0);  // the page lines up with the window's title
    auto* header = new QHBoxLayout();
    auto* back_button = new QPushButton(QStringLiteral("Back to Dashboard"), this);
    // on_back is moved into the lambda, so the connection owns the callback; an empty function
    // makes the click do nothing.
    connect(back_button, &QPushButton::clicked, this, [on_back = std::move(on_back)] {
        if (on_back) {
            on_back();
        }
    });
    header->addWidget(back_button);
    header->addStretch();
    _root_layout->addLayout(header);

    auto* title_label = new QLabel(title, this);
    title_label->setObjectName(QStringLiteral("pageTitle"));
    _root_layout->addWidget(title_label);

    auto* description_label = new QLabel(description, this);
    description_label->setObjectName(QStringLiteral("pageDescription"));
    description_label->setWordWrap(true);
    _root_layout->addWidget(description_label);
}

ConsoleToLog ModulePage::route_console_to(QPlainTextEdit* log) {
    // The QPointer becomes null if the log widget is destroyed, so lines printed after that are
    // dropped instead of being written to a deleted widget.
    return ConsoleToLog([log = QPointer<QPlainTextEdit>(log)](LogLevel level, const std::string& line) {
        if (log) {
            append_log(log, level, QString::fromStdString(line));
            // Paint the line now; a click on Run meanwhile is no new run, its button is off.
            QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
        }
    });
}

}  // namespace elutra::gui
