#pragma once

#include "im/im_listener/im_listener_manager.h"
#include "devserver/core/chat_core.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/clock/clock.h"
#include "platform/state/provider_container.h"
#include "recording_holders.h"

#include <gtest/gtest.h>

#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>

namespace velora::test {

// A chat core in process on virtual time with alice, bob, carol, dave and erin
// (alice is friends with bob and carol). Alice's SDK is the IM core's; her IM
// listener lives in a state container of its own, with recording state
// holders, sign-in side and window around it. Every call lands in log_.
class ListenerFixture : public ::testing::Test {
public:
    // Alice's link as a test steers it: while `down`, no new link opens; the
    // request whose op is `cutAt` is lost with the link it went out on, which
    // then goes down.
    struct LinkSwitch {
        bool down = false;
        QString cutAt;
    };

protected:
    void SetUp() override;
    void TearDown() override;

    // Initialises alice's SDK through the listener and signs her in.
    void startAlice(qint64 sigValidSecs = 86400);
    // Another signed-in SDK, for the other side.
    std::unique_ptr<ChatSdk> signIn(const QString& userID);
    // Sends and waits until alice's listener has had the message.
    SdkMessage sendText(ChatSdk& from, const QString& to, const QString& text);
    SdkMessage sendCustom(ChatSdk& from, const QString& to, const QString& data, const QString& desc = {},
                          bool onlineOnly = false);
    // Lets queued events and microtasks run.
    void drain();
    // The log lines that begin with `prefix`.
    QStringList calls(const QString& prefix) const;
    // A minimal incoming one-to-one text from bob, as the SDK gives it.
    static SdkMessage incomingText(const QString& msgID, const QString& text, qint64 timestamp);

    ScopedVirtualClock clock_{1'700'000'000'000LL};
    std::shared_ptr<LinkSwitch> link_ = std::make_shared<LinkSwitch>();
    std::unique_ptr<devserver::ChatCore> core_;
    std::unique_ptr<ChatSdk> alice_;
    QStringList log_;
    std::shared_ptr<RecordingHolders> holders_;
    std::shared_ptr<RecordingAuth> auth_;
    RecordingUi ui_{&log_};
    QWidget page_;
    std::unique_ptr<ProviderContainer> container_;
    IMListenerManager* manager_ = nullptr;
};

}  // namespace velora::test
