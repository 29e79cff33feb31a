#pragma once

#include "platform/desktop/hotkey_grabber.h"

#include <QObject>

#include <memory>
#include <optional>

namespace velora {

// Global key grabs on the X11 display through a connection of its own. Each
// chord is grabbed on the root window with and without NumLock and CapsLock;
// a grab that another client holds is refused (BadAccess) and reported.
// Without an X11 display every grab fails with an error text.
class X11HotKeyGrabber : public QObject, public HotKeyGrabber {
public:
    // Connects to the display named by DISPLAY on first grab.
    explicit X11HotKeyGrabber(QObject* parent = nullptr);
    ~X11HotKeyGrabber() override;

    std::optional<QString> grab(const KeyChord& chord) override;
    void release(const KeyChord& chord) override;
    void setPressedHandler(PressedHandler handler) override { handler_ = std::move(handler); }

    // The X11 keysym of a physical key (USB HID usage), or nothing.
    static std::optional<quint32> keysymForUsage(quint32 usageCode);

private:
    struct Connection;
    bool connect();
    void readEvents();

    std::unique_ptr<Connection> x_;
    bool connectTried_ = false;
    PressedHandler handler_;
};

}  // namespace velora
