#pragma once

#include "host/update_driver.h"
#include "platform/windows/method_call.h"

#include <QObject>

#include <memory>

namespace velora {

class Engine;

// Carries the desktop-update channel to an updater: "checkForUpdates" starts
// a user-started check, "checkForUpdatesInBackground" a background check when
// automatic checks are on. Both answer null at once and carry no outcome;
// every other method gets the not-implemented reply.
class UpdaterBridge : public QObject {
    Q_OBJECT
public:
    explicit UpdaterBridge(std::shared_ptr<UpdateDriver> driver, QObject* parent = nullptr);

    // Installs the channel's handler on `engine` (the main window's); the
    // handler holds the bridge weakly.
    void registerChannel(Engine* engine);

    MethodReply handle(const MethodCall& call);

private:
    std::shared_ptr<UpdateDriver> driver_;
};

}  // namespace velora
