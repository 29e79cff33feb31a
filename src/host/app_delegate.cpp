#include "host/app_delegate.h"

#include "core/config/app_config.h"
#include "core/theme/app_theme.h"
#include "core/theme/qt_language.h"
#include "host/updater.h"
#include "host/updater_bridge.h"
#include "platform/clock/clock.h"
#include "platform/desktop/plain_text_guard.h"
#include "platform/windows/engine.h"

#include <QApplication>
#include <QGuiApplication>

namespace velora {

AppDelegate::AppDelegate(QObject* parent) : QObject(parent) {}

AppDelegate::AppDelegate(std::shared_ptr<UpdateDriver> updater, QObject* parent)
    : QObject(parent), updaterBuilt_(true), updater_(std::move(updater)) {}

AppDelegate::~AppDelegate() = default;

std::shared_ptr<UpdateDriver> AppDelegate::updaterController() {
    if (!updaterBuilt_) {
        updaterBuilt_ = true;
        updater_ = Updater::create(AppConfig::instance());  // logs once when not configured
    }
    return updater_;
}

UpdaterBridge* AppDelegate::updaterBridge() {
    if (!bridgeBuilt_) {
        bridgeBuilt_ = true;
        if (auto updater = updaterController()) bridge_ = std::make_unique<UpdaterBridge>(updater);
    }
    return bridge_.get();
}

void AppDelegate::applicationDidFinishLaunching() {
    // The light look, whatever the desktop's theme, and Qt's own texts in the client's language.
    if (auto* app = qobject_cast<QApplication*>(QCoreApplication::instance())) {
        AppTheme::applyToApplication(app);
        if (!app->property("veloraQtTexts").toBool()) {
            installQtTranslations(app);
            app->setProperty("veloraQtTexts", true);
        }
        // Other users' names and texts show as typed in every label and tool-tip.
        installPlainTextGuard(app);
    }
    QApplication::setQuitOnLastWindowClosed(false);
    connect(qGuiApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState state) {
        if (state == Qt::ApplicationActive) handleAppDidBecomeActive();
    });
    lastUpdateCheckMs_ = Clock::instance().nowMs();
}

void AppDelegate::handleAppDidBecomeActive() {
    const qint64 now = Clock::instance().nowMs();
    if (lastUpdateCheckMs_ && now - *lastUpdateCheckMs_ < kUpdateCheckMinIntervalMs) return;
    lastUpdateCheckMs_ = now;
    // Not gated on the automatic-check setting, unlike the channel's method.
    if (auto updater = updaterController()) updater->checkForUpdatesInBackground();
}

void AppDelegate::reopen(Engine* mainWindow) {
    if (mainWindow) mainWindow->focus();
}

}  // namespace velora
