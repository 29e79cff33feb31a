#pragma once

#include "devserver/core/chat_core.h"
#include "platform/chat_sdk/sdk_transport.h"

#include <QPointer>

#include <memory>

namespace velora::devserver {

// Links an SDK client to a chat core in the same process. Frames travel
// queued through the event loop in both directions, as over a socket: the
// client never sees an answer inside its call, and the core never runs
// inside the client's.
class InProcessTransport final : public SdkTransport {
    Q_OBJECT
public:
    explicit InProcessTransport(ChatCore& core, QObject* parent = nullptr);
    ~InProcessTransport() override;

    void open() override;
    void close() override;
    bool isOpen() const override { return open_; }
    void sendFrame(const QByteArray& frame) override;

private:
    class Link;
    void serviceGone();

    QPointer<ChatCore> core_;
    std::unique_ptr<Link> link_;
    quint64 linkId_ = 0;
    bool open_ = false;
};

}  // namespace velora::devserver
