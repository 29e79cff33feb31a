#pragma once

namespace velora {

// What the update bridge needs of an updater.
class UpdateDriver {
public:
    virtual ~UpdateDriver() = default;
    // A check that the user started: its outcome is always shown.
    virtual void checkForUpdates() = 0;
    // A silent check: shows something only when a newer signed version exists.
    // Does not consult automaticallyChecksForUpdates(); its callers do.
    virtual void checkForUpdatesInBackground() = 0;
    virtual bool automaticallyChecksForUpdates() const = 0;
};

}  // namespace velora
