#pragma once

#include "devserver/core/chat_core.h"
#include "devserver/server/dev_server.h"
#include "platform/chat_sdk/chat_sdk.h"
#include "platform/clock/clock.h"

#include <gtest/gtest.h>

#include <QList>
#include <QString>
#include <QTemporaryDir>
#include <QUrl>

#include <memory>

namespace velora::test {

// Records the callbacks of one SDK.
class Recorder : public SdkConnectionListener, public SdkConversationListener, public SdkAdvancedMsgListener {
public:
    int connecting = 0;
    int connected = 0;
    int failed = 0;
    int lastFailCode = 0;
    int kicked = 0;
    int sigExpired = 0;
    int syncFinished = 0;
    QList<SdkMessage> received;

    void onConnecting() override { ++connecting; }
    void onConnectSuccess() override { ++connected; }
    void onConnectFailed(int code, const QString&) override {
        ++failed;
        lastFailCode = code;
    }
    void onKickedOffline() override { ++kicked; }
    void onUserSigExpired() override { ++sigExpired; }
    void onSyncServerFinish() override { ++syncFinished; }
    void onRecvNewMessage(const SdkMessage& m) override { received.append(m); }
};

// An SDK with its recorder, listeners removed before both go.
struct Client {
    std::unique_ptr<ChatSdk> sdk;
    std::unique_ptr<Recorder> rec;
    ~Client();
};

// Runs the event loop until nothing queued is left to deliver.
void drain();

// The SDK's WebSocket transport to a gateway URL.
std::unique_ptr<ChatSdk> sdkFor(const QUrl& gateway);
// initSdk with a recorder on every listener, then login; the test fails on error.
std::unique_ptr<Client> signInAt(const QUrl& gateway, qint64 appID, const QString& userID, const QString& userSig);

SdkResult<SdkMessage> sendText(Client& from, const QString& to, const QString& text);

// velora-devserver's services in process on free loopback ports, on virtual
// time, with the users alice, bob and carol; alice and bob are friends.
class GatewayTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Starts the services on `apiPort` (0: a free one) over the test's data folder.
    void startServer(quint16 apiPort = 0);
    void stopServer();

    QUrl gatewayUrl() const;
    qint64 appID() const;
    QString sigFor(const QString& userID, qint64 validSecs = 86400) const;
    std::unique_ptr<Client> signIn(const QString& userID, qint64 validSecs = 86400);
    // Moves virtual time on in steps of at most 5 s, running the event loop
    // between them.
    void advance(Clock::Ms by);
    // The service stops reading its open connections: nothing they carry is
    // answered any more (connections made later are not touched).
    void pauseServerConnections();

    ScopedVirtualClock clock_;
    QTemporaryDir data_;
    std::unique_ptr<devserver::DevServer> server_;
    quint16 apiPort_ = 0;
};

}  // namespace velora::test
