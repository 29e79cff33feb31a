/*
 * Shapes the main window for sign-in and brings it back into view afterwards. Both coroutines get
 * the window from MultiWindow and end early with a logged error if there is none. Restoring leaves
 * the size alone.
 */
#include "shared/utils/desktop_auth_window_util.h"

#include "platform/windows/multi_window.h"
#include "platform/windows/ui_turn.h"
#include "platform/logging/log_util.h"
#include "shared/utils/platform_util.h"

#include <QColor>
#include <QPointer>

namespace velora {

namespace {
const QColor kAuthBackground = QColor::fromRgba(0xFFF5F5F5);
}  // namespace

QSize DesktopAuthWindowUtil::windowSize() {
    // Kept from the first call: a later screen change does not alter it, and a call before
    // PlatformUtil::initScreenInfo would fix the size computed for 1920 × 1080.
    static const QSize size = PlatformUtil::scaledSize(400, 600, 380, 560);
    return size;
}

QSize DesktopAuthWindowUtil::minimumSize() { return QSize(380, 560); }

QCoro::Task<> DesktopAuthWindowUtil::prepareForAuthNavigation() {
    Engine* main = MultiWindow::instance().mainWindow();
    if (!main) {
        Log::e(QStringLiteral("DesktopAuthWindowUtil: prepareForAuthNavigation failed: no main window"));
        co_return;
    }
    main->setBackgroundColor(kAuthBackground);
    if (main->isMaximized()) main->unmaximize();
    // The minimum precedes the size so that a larger earlier minimum cannot hold the window above
    // it; centring comes last to use the final size.
    main->setMinimumSize(minimumSize());
    main->setSize(windowSize());
    main->center();
}

QCoro::Task<> DesktopAuthWindowUtil::restoreAfterAuthNavigation() {
    // Guarded because the window can be destroyed during the wait for the next frame.
    QPointer<Engine> main = MultiWindow::instance().mainWindow();
    if (!main) {
        Log::e(QStringLiteral("DesktopAuthWindowUtil: restoreAfterAuthNavigation failed: no main window"));
        co_return;
    }
    main->show();
    main->focus();
    co_await nextFrame(main->window());
    if (!main) {
        Log::e(QStringLiteral("DesktopAuthWindowUtil: restoreAfterAuthNavigation failed: the main window is gone"));
        co_return;
    }
    main->setBackgroundColor(kAuthBackground);
}

}  // namespace velora
