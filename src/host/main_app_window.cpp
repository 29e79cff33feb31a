/*
 * Puts a splash over the main window and gives the window's engine its native channels. The
 * constructor builds the splash first, then installs the handlers, and a "removeSplash" call on
 * the splash channel ends in removeSplash(). Until then the event filter keeps the splash as large
 * as the window and above its other children. Both paths go by splash_, which is null when there
 * was no window or once the fade has begun.
 */
#include "host/main_app_window.h"

#include "app/velora_app.h"
#include "host/badge_channel.h"
#include "host/clipboard_channel.h"
#include "host/updater_bridge.h"
#include "platform/windows/engine.h"
#include "platform/windows/multi_window.h"

#include <QEvent>
#include <QGraphicsOpacityEffect>
#include <QPropertyAnimation>
#include <QWidget>

namespace velora {

MainAppWindow::MainAppWindow(Engine& engine, UpdaterBridge* updaterBridge, BadgeChannel::SetBadge setBadge,
                             QObject* parent)
    : QObject(parent), engine_(&engine) {
    buildSplash();
    if (updaterBridge) updaterBridge->registerChannel(&engine);
    // The handler is held by the engine and may outlive this object, so it keeps a weak pointer; a
    // late "removeSplash" then still gets a success reply.
    QPointer<MainAppWindow> self(this);
    engine.setChannelHandler(QString::fromLatin1(kSplashChannel), [self](MethodCall call) {
        if (call.method != QLatin1String("removeSplash")) return replyNow(MethodReply::notImplemented());
        if (self) self->removeSplash();
        return replyNow(MethodReply::success());
    });
    ClipboardChannel::registerOn(engine);
    BadgeChannel::registerOn(engine, std::move(setBadge));
}

void MainAppWindow::installSecondaryWindowChannels() {
    MultiWindow::instance().setWindowCreatedHook([](Engine* engine) {
        if (engine) ClipboardChannel::registerOn(*engine);
    });
}

void MainAppWindow::buildSplash() {
    QWidget* window = engine_ ? engine_->window() : nullptr;
    if (!window) return;
    splash_ = new SplashView(window);
    splash_->setGeometry(window->rect());
    splash_->raise();
    splash_->show();
    window->installEventFilter(this);
}

bool MainAppWindow::eventFilter(QObject* watched, QEvent* event) {
    if (splash_ && engine_ && watched == engine_->window()) {
        // Stays over the window's content: follows its size and stays on top
        // when the application puts its root view in.
        if (event->type() == QEvent::Resize) splash_->setGeometry(engine_->window()->rect());
        if (event->type() == QEvent::ChildAdded || event->type() == QEvent::LayoutRequest) splash_->raise();
    }
    return QObject::eventFilter(watched, event);
}

void MainAppWindow::removeSplash() {
    if (!splash_) return;
    QPointer<QWidget> view = splash_;
    // Cleared before the fade starts: a second call returns at the top, and the event filter stops
    // resizing and raising a view that is on its way out.
    splash_ = nullptr;
    // The page shows through while the splash fades: a click meant for it reaches it.
    view->setAttribute(Qt::WA_TransparentForMouseEvents);
    auto* effect = new QGraphicsOpacityEffect(view);
    // The view takes ownership of the effect and is the animation's parent, so deleting the view
    // frees both.
    view->setGraphicsEffect(effect);
    auto* fade = new QPropertyAnimation(effect, "opacity", view);
    fade->setDuration(kFadeMs);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QPropertyAnimation::finished, view, [view] {
        if (view) view->deleteLater();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

}  // namespace velora
