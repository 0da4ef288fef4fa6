#include "gui/application.hpp"

#include <QApplication>
#include <QDialog>
#include <memory>

#include "gui/app_style.hpp"
#include "gui/main_window.hpp"

namespace elutra::gui {

int main(int& argc, char** argv) {
    // Figures are QCustomPlot windows of this application, so nothing needs binding
    // before the first widget exists.
    std::unique_ptr<QApplication> owned_app;
    if (QApplication::instance() == nullptr) {
        owned_app = std::make_unique<QApplication>(argc, argv);
    }
    auto* app = qobject_cast<QApplication*>(QApplication::instance());
    QApplication::setApplicationName(QStringLiteral("Elutra"));
    app->setStyleSheet(APP_STYLE);

    if (!owned_app) {
        // The host owns the event loop and the window; Qt deletes it when closed.
        auto* window = new ElutraMainWindow();
        window->setAttribute(Qt::WA_DeleteOnClose);
        window->show();
        return 0;
    }
    ElutraMainWindow window;
    window.show();
    return run_application(*owned_app);
}

int exec_dialog(QDialog& dialog) { return dialog.exec(); }

int run_application(QApplication& app) { return app.exec(); }

}  // namespace elutra::gui
