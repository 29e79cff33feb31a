#pragma once

#include "devserver/core/chat_core.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>

#include <memory>

namespace velora::test {

// Records every callback an SDK delivers.
class Recorder : public SdkConnectionListener, public SdkConversationListener, public SdkAdvancedMsgListener {
public:
    int connecting = 0;
    int connected = 0;
    int kicked = 0;
    int sigExpired = 0;
    int syncFinished = 0;
    QList<SdkMessage> received;
    QList<QList<SdkConversation>> newConversations;
    QList<QList<SdkConversation>> changedConversations;

    void onConnecting() override { ++connecting; }
    void onConnectSuccess() override { ++connected; }
    void onKickedOffline() override { ++kicked; }
    void onUserSigExpired() override { ++sigExpired; }
    void onSyncServerFinish() override { ++syncFinished; }
    void onNewConversation(const QList<SdkConversation>& list) override { newConversations.append(list); }
    void onConversationChanged(const QList<SdkConversation>& list) override { changedConversations.append(list); }
    void onRecvNewMessage(const SdkMessage& m) override { received.append(m); }

    // The newest state of a conversation seen in any conversation event.
    std::optional<SdkConversation> lastSeen(const QString& conversationID) const;
};

// Runs the event loop until nothing queued is left to deliver.
void drain();

// One signed-in SDK with its listener.
struct TestClient {
    std::unique_ptr<ChatSdk> sdk;
    std::unique_ptr<Recorder> rec;
    ~TestClient();
};

// A chat core in process on virtual time, with the users alice, bob, carol
// and dave; alice and bob, alice and carol are friends.
class ChatFixture : public ::testing::Test {
protected:
    static constexpr qint64 kAppID = 1400000001;

    void SetUp() override;
    void TearDown() override;

    std::unique_ptr<ChatSdk> newSdk();
    // initSdk + login with a valid signature; fails the test on error.
    std::unique_ptr<TestClient> signIn(const QString& userID);
    QString sigFor(const QString& userID, qint64 validSecs = 86400) const;

    // Sends through the client's SDK and returns the answer.
    SdkResult<SdkMessage> sendText(TestClient& from, const QString& to, const QString& text);
    SdkResult<SdkMessage> send(TestClient& from, const QString& to, SdkMessage message);

    void advanceSecs(int secs);

    ScopedVirtualClock clock_{1'700'000'000'000LL};
    std::unique_ptr<devserver::ChatCore> core_;
};

}  // namespace velora::test
