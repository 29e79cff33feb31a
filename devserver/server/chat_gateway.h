#pragma once

#include "platform/clock/clock.h"

#include <QObject>
#include <QPointer>

#include <memory>
#include <vector>

class QHttpServer;

namespace velora::devserver {

class ApiServer;
class ChatCore;

// The chat service's WebSocket gateway: the route at `kPath` of the API port
// upgrades to a WebSocket, and each socket becomes one link of the chat core
// carrying its JSON frames as text messages. A frame the core cannot read, a
// binary message or a message above `kMaxMessageBytes` closes that socket
// only, and so does `kIdleLimit` without a byte from the client (its pings
// count): the session of a client that went away without a word ends.
class ChatGateway : public QObject {
    Q_OBJECT
public:
    static constexpr const char* kPath = "/chat";
    // The largest request is an image upload: 20 MiB in Base64 plus its frame.
    static constexpr qint64 kMaxMessageBytes = 28LL * 1024 * 1024;
    static constexpr Clock::Ms kIdleLimit{90000};

    ChatGateway(ApiServer& api, ChatCore& core, QObject* parent = nullptr);
    ~ChatGateway() override;

    int linkCount() const { return static_cast<int>(links_.size()); }

private:
    class Link;
    void acceptPending();
    void remove(Link* link);

    ApiServer& api_;
    QHttpServer& http_;
    QPointer<ChatCore> core_;
    std::vector<std::unique_ptr<Link>> links_;
};

}  // namespace velora::devserver
