#pragma once

#include "host/update_driver.h"

#include <QObject>

#include <memory>
#include <optional>

namespace velora {

class Engine;
class UpdaterBridge;

// How the host process behaves as a desktop application: light look, the
// process kept alive when the last window closes, the main window brought
// back when the program is opened again, and a background update check
// whenever the application becomes active six hours or more after the last.
class AppDelegate : public QObject {
    Q_OBJECT
public:
    static constexpr qint64 kUpdateCheckMinIntervalMs = 21'600'000;  // six hours

    // Builds the updater from the deployment's settings on first use unless
    // one is given (tests; nullptr: no updater).
    AppDelegate(QObject* parent = nullptr);
    AppDelegate(std::shared_ptr<UpdateDriver> updater, QObject* parent = nullptr);
    ~AppDelegate() override;

    // The updater; none when the feed URL or public key setting is missing.
    std::shared_ptr<UpdateDriver> updaterController();
    // The object behind the desktop-update channel; none without an updater.
    UpdaterBridge* updaterBridge();

    // Light look, no quitting on the last window, activation watched, the
    // launch recorded as the last update check.
    void applicationDidFinishLaunching();
    // The re-check on activation.
    void handleAppDidBecomeActive();
    // A second start: the main window comes to the front and is activated.
    static void reopen(Engine* mainWindow);

    std::optional<qint64> lastUpdateCheckMs() const { return lastUpdateCheckMs_; }

private:
    bool updaterBuilt_ = false;
    std::shared_ptr<UpdateDriver> updater_;
    std::unique_ptr<UpdaterBridge> bridge_;
    bool bridgeBuilt_ = false;
    std::optional<qint64> lastUpdateCheckMs_;
};

}  // namespace velora
