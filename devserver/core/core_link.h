#pragma once

#include <QByteArray>

namespace velora::devserver {

// The service side of one client link (a WebSocket, or the in-process
// transport of tests). The core hands it answer and event frames; the link
// delivers them later, in order, never inside the call.
class CoreLink {
public:
    virtual ~CoreLink() = default;
    virtual void sendFrame(const QByteArray& frame) = 0;
    // The service goes away: the link ends.
    virtual void serviceClosed() {}
};

}  // namespace velora::devserver
