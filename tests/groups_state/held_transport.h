#pragma once

// A link to an in-process chat core whose requests a test can hold back and
// release later, or make fail with an exception in the caller.
#include "chat_core_harness.h"
#include "devserver/core/in_process_transport.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/sdk_transport.h"

#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QSet>
#include <QString>

#include <QPointer>

#include <algorithm>
#include <functional>
#include <memory>
#include <stdexcept>
#include <utility>

namespace velora::test {

inline QString opOf(const QByteArray& frame) {
    return QJsonDocument::fromJson(frame).object().value(QLatin1String("op")).toString();
}

// What the test controls; shared by the link and the test, so it outlives either.
struct HeldOps {
    QSet<QString> hold;   // ops whose requests wait in `held`
    QSet<QString> raise;  // ops whose sending throws
    QList<QByteArray> held;
    std::function<void(const QByteArray&)> forward;  // set by the live link

    int heldCount(const QString& op) const {
        return int(std::count_if(held.begin(), held.end(), [&](const QByteArray& f) { return opOf(f) == op; }));
    }
    // Sends the held requests of `op` on (every op when empty), in order or
    // the other way round.
    void release(const QString& op = {}, bool reversed = false) {
        QList<QByteArray> kept;
        QList<QByteArray> all = std::exchange(held, {});
        if (reversed) std::reverse(all.begin(), all.end());
        for (const QByteArray& frame : all) {
            if ((op.isEmpty() || opOf(frame) == op) && forward)
                forward(frame);
            else
                kept.append(frame);
        }
        held = kept;
    }
};

class HeldTransport final : public SdkTransport {
public:
    HeldTransport(devserver::ChatCore& core, std::shared_ptr<HeldOps> ops)
        : inner_(new devserver::InProcessTransport(core, this)), ops_(std::move(ops)) {
        connect(inner_, &SdkTransport::opened, this, &SdkTransport::opened);
        connect(inner_, &SdkTransport::failed, this, &SdkTransport::failed);
        connect(inner_, &SdkTransport::closed, this, &SdkTransport::closed);
        connect(inner_, &SdkTransport::frameReceived, this, &SdkTransport::frameReceived);
        QPointer<devserver::InProcessTransport> inner = inner_;
        ops_->forward = [inner](const QByteArray& frame) {
            if (inner) inner->sendFrame(frame);
        };
    }

    void open() override { inner_->open(); }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void sendFrame(const QByteArray& frame) override {
        const QString op = opOf(frame);
        if (ops_->raise.contains(op)) throw std::runtime_error("link broken");
        if (ops_->hold.contains(op)) {
            ops_->held.append(frame);
            return;
        }
        inner_->sendFrame(frame);
    }

private:
    devserver::InProcessTransport* inner_;
    std::shared_ptr<HeldOps> ops_;
};

// An SDK of `core`, initialised and signed in as `userID`, over a held link.
inline std::unique_ptr<ChatSdk> signedInOverHeldLink(devserver::ChatCore& core, qint64 appID, const QString& userID,
                                                     std::shared_ptr<HeldOps> ops) {
    devserver::ChatCore* linked = &core;
    auto sdk = std::make_unique<ChatSdk>(
        [linked, ops]() -> std::unique_ptr<SdkTransport> { return std::make_unique<HeldTransport>(*linked, ops); });
    EXPECT_EQ(run(sdk->base().initSdk(appID, SDK_LOG_NONE, nullptr)).code, 0);
    signInAs(*sdk, core, userID);
    return sdk;
}

}  // namespace velora::test
