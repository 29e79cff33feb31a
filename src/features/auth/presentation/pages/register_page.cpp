/*
 * Hosts the registration screen without margins and passes the application's return to the
 * foreground on to its countdown.
 */
#include "features/auth/presentation/pages/register_page.h"

#include "features/auth/presentation/pages/desktop_register_page.h"

#include <QGuiApplication>
#include <QVBoxLayout>

namespace velora {

RegisterPage::RegisterPage(ProviderContainer& container, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("registerPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    screen_ = new DesktopRegisterPage(container, this);
    layout->addWidget(screen_);
    // The sender outlives this page; the context argument drops the connection before screen_
    // could be used after destruction.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) screen_->syncCountdown();
    });
}

}  // namespace velora
