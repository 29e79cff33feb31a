/*
 * Hosts the login screen edge to edge and has it recompute its countdown whenever the application
 * becomes active.
 */
#include "features/auth/presentation/pages/login_page.h"

#include "features/auth/presentation/pages/desktop_login_page.h"

#include <QGuiApplication>
#include <QVBoxLayout>

namespace velora {

LoginPage::LoginPage(ProviderContainer& container, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("loginPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    screen_ = new DesktopLoginPage(container, this);
    layout->addWidget(screen_);
    // With this as context, the connection to the longer-lived qGuiApp ends when the page is
    // destroyed.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) screen_->syncCountdown();
    });
}

}  // namespace velora
