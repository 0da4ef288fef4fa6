#pragma once
// The main window: a dashboard of two module cards and the two module pages.

#include <QMainWindow>
#include <functional>

class QFrame;

namespace elutra::gui {

class DataConversionPage;
class PeakIntegrationPage;

class ElutraMainWindow : public QMainWindow {
    Q_OBJECT

public:
    ElutraMainWindow();

    void show_dashboard();
    void show_data_conversion();
    void show_peak_integration();

    // Widgets owned by the window through Qt's parent ownership.
    QWidget* dashboard = nullptr;
    QWidget* pages = nullptr;
    DataConversionPage* data_conversion_page = nullptr;
    PeakIntegrationPage* peak_integration_page = nullptr;

private:
    QFrame* _build_module_card(const QString& title, const QString& description, const std::function<void()>& on_click);
    void _show_only(QWidget* visible);
};

}  // namespace elutra::gui
