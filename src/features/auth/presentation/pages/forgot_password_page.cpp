/*
 * Wraps the password-reset screen in a vertical scroll area and feeds it two outside signals: the
 * user's font size and the application's return to the foreground.
 */
#include "features/auth/presentation/pages/forgot_password_page.h"

#include "features/auth/presentation/pages/desktop_forgot_password_page.h"
#include "shared/preferences/font_size_provider.h"
#include "platform/state/provider_container.h"

#include <QGuiApplication>
#include <QScrollArea>
#include <QVBoxLayout>

namespace velora {

ForgotPasswordPage::ForgotPasswordPage(ProviderContainer& container, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("forgotPasswordPage"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    // Larger text may need more than the sign-in window's height.
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    // The screen follows the viewport's size, and scrolling sets in once its minimum height no
    // longer fits.
    scroll->setWidgetResizable(true);
    scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    screen_ = new DesktopForgotPasswordPage(container, scroll);
    scroll->setWidget(screen_);
    layout->addWidget(scroll);
    FontSizeNotifier* fontSize = container.watch(
        fontSizeProvider, this, [this](FontSizeNotifier* notifier) { screen_->setTextScale(notifier->state()); });
    // Applies the size in force now; the callback above serves the changes reported later.
    screen_->setTextScale(fontSize->state());
    // qGuiApp outlives the page, so the context object this is what ends the connection when the
    // page goes.
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) screen_->syncCountdown();
    });
}

}  // namespace velora
