/*
 * Builds the single application window: a title, a subtitle, a row of two module cards, and a row
 * holding both module pages. Each card's button and each page's back callback lead to one of the
 * three show_ methods. All three go through _show_only, so exactly one of the dashboard, the data
 * conversion page or the peak integration page is visible at a time. The widgets are never removed
 * or recreated; switching only toggles their visibility.
 */
#include "gui/main_window.hpp"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "gui/data_conversion_page.hpp"
#include "gui/peak_integration_page.hpp"

namespace elutra::gui {

ElutraMainWindow::ElutraMainWindow() {
    setWindowTitle(QStringLiteral("Elutra Desktop"));
    resize(1280, 860);

    auto* central = new QWidget(this);
    auto* root = new QVBoxLayout(central);
    root->setContentsMargins(24, 24, 24, 24);
    root->setSpacing(18);
    setCentralWidget(central);

    auto* title = new QLabel(QStringLiteral("Elutra Desktop"), central);
    title->setObjectName(QStringLiteral("appTitle"));
    root->addWidget(title);

    auto* subtitle = new QLabel(
        QStringLiteral("A simplified entry point for data conversion and unified peak integration."), central);
    subtitle->setObjectName(QStringLiteral("appSubtitle"));
    subtitle->setWordWrap(true);
    root->addWidget(subtitle);

    // The dashboard and the pages row are both added to the root layout; switching screens only
    // hides one and shows the other.
    dashboard = new QWidget(central);
    auto* cards = new QHBoxLayout(dashboard);
    cards->setContentsMargins(0, 0, 0, 0);  // the cards line up with the title above them
    cards->setSpacing(18);
    cards->addWidget(_build_module_card(QStringLiteral("Data Conversion"),
                                        QStringLiteral("Convert raw instrument directories into Elutra-ready CSV files."),
                                        [this] { show_data_conversion(); }));
    cards->addWidget(_build_module_card(QStringLiteral("Peak Integration"),
                                        QStringLiteral("Use one integration screen with HPLC, FID, and General modes."),
                                        [this] { show_peak_integration(); }));
    root->addWidget(dashboard);

    pages = new QWidget(central);
    auto* page_row = new QHBoxLayout(pages);
    page_row->setContentsMargins(0, 0, 0, 0);
    // Both pages get a copy of this callback, so their back buttons return to the dashboard
    // through show_dashboard.
    auto back = [this] { show_dashboard(); };
    data_conversion_page = new DataConversionPage(back, pages);
    peak_integration_page = new PeakIntegrationPage(back, pages);
    page_row->addWidget(data_conversion_page);
    page_row->addWidget(peak_integration_page);
    // Stretch factor 1 gives the pages row the spare height; the title, subtitle and dashboard
    // keep their natural size.
    root->addWidget(pages, 1);

    // Without this call the dashboard and both pages would all be visible at start-up.
    show_dashboard();
}

QFrame* ElutraMainWindow::_build_module_card(const QString& title, const QString& description,
                                             const std::function<void()>& on_click) {
    // The card is created with the window as parent; adding it to the dashboard's layout moves it
    // under the dashboard widget.
    auto* card = new QFrame(this);
    card->setObjectName(QStringLiteral("moduleCard"));
    auto* layout = new QVBoxLayout(card);

    auto* title_label = new QLabel(title, card);
    title_label->setObjectName(QStringLiteral("cardTitle"));
    layout->addWidget(title_label);

    auto* body = new QLabel(description, card);
    body->setObjectName(QStringLiteral("cardBody"));
    body->setWordWrap(true);
    layout->addWidget(body, 1);

    // For example, the card titled "Peak Integration" gets the button "Open Peak Integration".
    auto* button = new QPushButton(QStringLiteral("Open ") + title, card);
    // on_click is copied into the connection, so the lambdas built at the call site can be
    // temporaries.
    connect(button, &QPushButton::clicked, this, on_click);
    layout->addWidget(button);
    return card;
}

// Only the three switched widgets are toggled; the pages container itself stays visible, so hiding
// both pages leaves it empty.
void ElutraMainWindow::_show_only(QWidget* visible) {
    dashboard->setVisible(visible == dashboard);
    data_conversion_page->setVisible(visible == data_conversion_page);
    peak_integration_page->setVisible(visible == peak_integration_page);
}

void ElutraMainWindow::show_dashboard() { _show_only(dashboard); }
void ElutraMainWindow::show_data_conversion() { _show_only(data_conversion_page); }
void ElutraMainWindow::show_peak_integration() { _show_only(peak_integration_page); }

}  // namespace elutra::gui
