#include "figure/application.hpp"

#include "io/error.hpp"

#include <QApplication>
#include <QEventLoop>
#include <QTimer>


namespace elutra::figure {

void ensure_application() {
    if (QCoreApplication::instance() == nullptr) {
        // QApplication keeps references to argc and argv for its whole life.
        static int argc = 1;
        static char name[] = "elutra";
        static char* argv[] = {name, nullptr};
        // Deliberately never destroyed: tearing a QApplication down among the static
        // destructors at process exit crashes inside Qt's input-device registry.
        [[maybe_unused]] static auto* const app = new QApplication(argc, argv);
        return;
    }
    if (qobject_cast<QApplication*>(QCoreApplication::instance()) == nullptr) {
        throw Error("Figures need a Qt widget application, but a non-widget application object exists.");
    }
}

void process_events(double seconds) {
    ensure_application();
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    if (seconds <= 0.0) {
        return;
    }
    QEventLoop loop;
    QTimer::singleShot(static_cast<int>(seconds * 1000.0), &loop, &QEventLoop::quit);
    loop.exec();
}

}  // namespace elutra::figure
