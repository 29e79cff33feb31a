#pragma once

#include "platform/desktop/hotkey_grabber.h"

#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <vector>

namespace velora {

// The process's global hot keys over a grabber. Registrations stay while the
// hot keys are paused, but their grabs are released: a grabbed key reaches
// only the grabber, so the settings window could not record it otherwise.
class GlobalHotKeys {
public:
    // Owns `grabber`; none means there is no facility (every register fails).
    explicit GlobalHotKeys(std::unique_ptr<HotKeyGrabber> grabber);
    ~GlobalHotKeys();

    // The process's hot keys over the X11 grabber (created on first use).
    static GlobalHotKeys& instance();

    // Grabs the chord (unless paused) and runs `handler` on each press. The
    // error text when the grab was refused; the chord is not registered then.
    std::optional<QString> registerHotKey(const KeyChord& chord, std::function<void()> handler);
    // Releases every grab and forgets every registration.
    void unregisterAll();

    // Releases every grab; presses are ignored until resume().
    void pause();
    // Takes the grabs again; the error texts of those that were refused (the
    // registrations stay, so a later resume tries them again).
    QStringList resume();
    bool isPaused() const { return paused_; }

    std::vector<KeyChord> registeredChords() const;

private:
    struct Entry {
        KeyChord chord;
        std::function<void()> handler;
        bool grabbed = false;
    };
    void onPressed(const KeyChord& chord);

    std::unique_ptr<HotKeyGrabber> grabber_;
    std::vector<Entry> entries_;
    bool paused_ = false;
};

// A readable form of a chord for logs ("Control+Alt+Shift+0x70004").
QString describeChord(const KeyChord& chord);

}  // namespace velora
