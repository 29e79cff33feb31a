#pragma once

#include "im/im_listener/im_listener_manager.h"
#include "devserver/core/chat_core.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/chat_sdk/sdk_transport.h"
#include "platform/clock/clock.h"
#include "platform/state/provider_container.h"

#include <gtest/gtest.h>

#include <QByteArrayList>
#include <QPointer>
#include <QSet>
#include <QString>

#include <memory>

namespace velora::test {

// An SDK link to the in-process core that can hold back the answers to one
// operation and deliver them later, so that a call answered by the service
// early reaches the SDK after calls made later.
class HoldingTransport final : public SdkTransport {
public:
    explicit HoldingTransport(devserver::ChatCore& core);
    void open() override { inner_->open(); }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void sendFrame(const QByteArray& frame) override;

    // Answers to requests of `op` sent from now on wait; "" stops holding
    // (what waits keeps waiting).
    void hold(const QString& op) { heldOp_ = op; }
    // Delivers what waits, in order.
    void release();
    int heldCount() const { return int(held_.size()); }

private:
    void received(const QByteArray& frame);

    std::unique_ptr<SdkTransport> inner_;
    QString heldOp_;
    QSet<QString> heldIds_;
    QByteArrayList held_;
};

// A chat core in process on virtual time with alice, bob, carol, dave and erin
// (alice is friends with bob and carol). Alice's SDK is the IM core's; the
// contacts state is registered with a state container of this test.
class ContactsFixture : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Initialises and signs in alice's SDK directly (no IM listener).
    void signInAlice();
    // Initialises alice's SDK through the IM listener, which then feeds the
    // registered holders, and signs her in.
    void startListener();
    std::unique_ptr<ChatSdk> signIn(const QString& userID);
    void drain();

    ScopedVirtualClock clock_{1'700'000'000'000LL};
    std::unique_ptr<devserver::ChatCore> core_;
    std::unique_ptr<ChatSdk> alice_;
    QPointer<HoldingTransport> aliceLink_;
    std::unique_ptr<ProviderContainer> container_;
};

}  // namespace velora::test
