/*
 * Carries frames between an SDK client and a chat core by posting them as queued calls. open()
 * creates a Link, attaches it to the core and keeps the returned id; outgoing frames carry that
 * id, and the core answers through the Link. Opening finishes later, with opened or failed. The
 * link ends through close(), which emits nothing, or from the core's side, which emits closed.
 */
#include "devserver/core/in_process_transport.h"

#include "platform/chat_sdk/sdk_codes.h"

namespace velora::devserver {

// The core's side of the link: frames go back to the transport later.
class InProcessTransport::Link final : public CoreLink {
public:
    explicit Link(InProcessTransport* transport) : transport_(transport) {}

    void sendFrame(const QByteArray& frame) override {
        QPointer<InProcessTransport> t = transport_;
        QMetaObject::invokeMethod(
            transport_.data(),
            [t, frame]() {
                // Checked on delivery, not on sending: the transport may have been closed while
                // the frame waited in the queue.
                if (t && t->open_) Q_EMIT t->frameReceived(frame);
            },
            Qt::QueuedConnection);
    }

    void serviceClosed() override {
        QPointer<InProcessTransport> t = transport_;
        QMetaObject::invokeMethod(
            transport_.data(),
            [t]() {
                if (t) t->serviceGone();
            },
            Qt::QueuedConnection);
    }

private:
    QPointer<InProcessTransport> transport_;
};

InProcessTransport::InProcessTransport(ChatCore& core, QObject* parent) : SdkTransport(parent), core_(&core) {}

InProcessTransport::~InProcessTransport() { close(); }

void InProcessTransport::open() {
    QPointer<InProcessTransport> self(this);
    QMetaObject::invokeMethod(
        this,
        [self]() {
            // Two open() calls in a row queue two of these; the second finds the link open and
            // does nothing.
            if (!self || self->open_) return;
            if (!self->core_ || !self->core_->isOpen()) {
                Q_EMIT self->failed(SDK_ERR_NETWORK, QStringLiteral("chat service unavailable"));
                return;
            }
            self->link_ = std::make_unique<Link>(self.data());
            self->linkId_ = self->core_->attach(self->link_.get());
            self->open_ = true;
            Q_EMIT self->opened();
        },
        Qt::QueuedConnection);
}

void InProcessTransport::close() {
    if (!open_) return;
    open_ = false;
    // Detaching comes before the reset, because the core was given a plain pointer to the Link.
    if (core_) core_->detach(linkId_);
    linkId_ = 0;
    link_.reset();
}

void InProcessTransport::sendFrame(const QByteArray& frame) {
    if (!open_ || !core_) return;
    QPointer<ChatCore> core = core_;
    // Copied now, since close() may set linkId_ to 0 before the queued call runs.
    const quint64 id = linkId_;
    QMetaObject::invokeMethod(
        core_.data(),
        [core, id, frame]() {
            if (core) core->handleFrame(id, frame);
        },
        Qt::QueuedConnection);
}

void InProcessTransport::serviceGone() {
    if (!open_) return;
    open_ = false;
    linkId_ = 0;
    link_.reset();
    // Emitted after the state is cleared, so a handler already sees the transport as closed.
    Q_EMIT closed(SDK_ERR_NETWORK, QStringLiteral("chat service closed the link"));
}

}  // namespace velora::devserver
