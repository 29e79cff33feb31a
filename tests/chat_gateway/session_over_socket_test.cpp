// Sessions over the WebSocket gateway: sign-in, messages both ways, kick-out
// by a second sign-in, the end of a session whose signature expires, and
// links that go quiet on either side.
#include "core/config/app_config.h"
#include "devserver/server/chat_gateway.h"
#include "gateway_fixture.h"
#include "platform/chat_sdk/sdk_client.h"
#include "platform/chat_sdk/web_socket_transport.h"
#include "test_util.h"

#include <QJsonDocument>
#include <QWebSocket>

namespace velora::test {

using SessionOverSocketTest = GatewayTest;

// SDK clients sign in to a gateway server run by the fixture, and the tests compare the event
// counts in a client's recorder with what the server reports. Socket traffic takes its own time,
// so expected events are awaited with waitUntil, while advance moves the clock that the timeouts
// run on. Timed tests alternate advance with drain or waitUntil, so that one step has taken effect
// before the next starts and a check that nothing happened does not come too early.
TEST_F(SessionOverSocketTest, TwoClientsSignInAndExchangeMessages) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    for (Client* c : {alice.get(), bob.get()}) {
        EXPECT_EQ(c->rec->connecting, 1);
        EXPECT_EQ(c->rec->connected, 1);
        ASSERT_TRUE(waitUntil([&] { return c->rec->syncFinished == 1; }));
    }

    const auto sent = sendText(*alice, QStringLiteral("bob"), QStringLiteral("你好, bob"));
    ASSERT_EQ(sent.code, 0) << sent.desc.toStdString();
    ASSERT_TRUE(sent.data);
    EXPECT_EQ(sent.data->status, SDK_MSG_STATUS_SEND_SUCC);
    ASSERT_TRUE(waitUntil([&] { return bob->rec->received.size() == 1; }));
    const SdkMessage& got = bob->rec->received.first();
    EXPECT_EQ(got.msgID, sent.data->msgID);
    EXPECT_EQ(got.sender, QStringLiteral("alice"));
    EXPECT_EQ(got.textElem.value_or(SdkTextElem{}).text, QStringLiteral("你好, bob"));

    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("hi alice")).code, 0);
    ASSERT_TRUE(waitUntil([&] { return alice->rec->received.size() == 1; }));
    EXPECT_EQ(alice->rec->received.first().textElem.value_or(SdkTextElem{}).text, QStringLiteral("hi alice"));

    // Bob received one message and sent one, so a count of 1 shows that his own reply is not
    // counted and does not mark the chat as read.
    const auto conv = run(bob->sdk->conversations().getConversation(QStringLiteral("c2c_alice")));
    ASSERT_TRUE(conv.hasData());
    EXPECT_EQ(conv.data->unreadCount, 1);
    EXPECT_EQ(alice->rec->failed + bob->rec->failed, 0);
}

// Goes through the process-wide ChatSdk::instance() instead of a client made by the fixture, so
// the gateway address has to come from AppConfig, and both globals are put back at the end.
TEST_F(SessionOverSocketTest, TheAppSdkReachesTheGatewayOfItsSettings) {
    AppConfig config = AppConfig::builtIn();
    config.chatGatewayUrl = gatewayUrl().toString();
    AppConfig::replace(config);
    ChatSdk& sdk = ChatSdk::instance();
    Recorder rec;
    ASSERT_EQ(run(sdk.base().initSdk(appID(), SDK_LOG_NONE, &rec)).code, 0);
    EXPECT_EQ(run(sdk.base().login(QStringLiteral("carol"), sigFor(QStringLiteral("carol")))).code, 0);
    EXPECT_EQ(rec.connected, 1);
    EXPECT_TRUE(server_->chat().isOnline(QStringLiteral("carol")));
    // The recorder lives on this stack frame while the SDK instance outlives it, so the listener
    // comes off before the function returns.
    sdk.base().removeConnectionListener(&rec);
    EXPECT_EQ(run(sdk.base().unInitSdk()).code, 0);
    AppConfig::replace(AppConfig::builtIn());
    ASSERT_TRUE(waitUntil([&] { return !server_->chat().isOnline(QStringLiteral("carol")); }));
}

TEST_F(SessionOverSocketTest, ASecondSignInKicksTheFirstSessionForGood) {
    auto first = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    auto second = signIn(QStringLiteral("alice"));
    ASSERT_TRUE(waitUntil([&] { return first->rec->kicked == 1; }));
    EXPECT_TRUE(first->sdk->base().getLoginUser().isEmpty());
    EXPECT_EQ(run(first->sdk->conversations().getConversationList(QStringLiteral("0"))).code, SDK_ERR_NOT_LOGGED_IN);

    // A kicked session does not come back by itself.
    advance(std::chrono::minutes(2));
    drain();
    // Still the one attempt of the first sign-in: two minutes would have been ample for a
    // reconnect, whose first wait is one second.
    EXPECT_EQ(first->rec->connecting, 1);
    EXPECT_EQ(first->rec->failed, 0);

    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("to the new device")).code, 0);
    ASSERT_TRUE(waitUntil([&] { return second->rec->received.size() == 1; }));
    drain();
    EXPECT_TRUE(first->rec->received.isEmpty());
    EXPECT_EQ(second->rec->kicked, 0);
    EXPECT_EQ(second->sdk->base().getLoginUser(), QStringLiteral("alice"));
}

// The signature lasts 60 s: at 59 s the session still stands, and one second more ends it on both
// sides, with no login user at the client and alice offline at the server.
TEST_F(SessionOverSocketTest, AnExpiringSignatureEndsTheSessionWithItsEvent) {
    auto alice = signIn(QStringLiteral("alice"), 60);
    advance(std::chrono::seconds(59));
    drain();
    EXPECT_EQ(alice->rec->sigExpired, 0);
    advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return alice->rec->sigExpired == 1; }));
    EXPECT_TRUE(alice->sdk->base().getLoginUser().isEmpty());
    EXPECT_EQ(run(alice->sdk->conversations().getConversationList(QStringLiteral("0"))).code, SDK_ERR_NOT_LOGGED_IN);
    EXPECT_FALSE(server_->chat().isOnline(QStringLiteral("alice")));
    advance(std::chrono::minutes(2));
    drain();
    EXPECT_EQ(alice->rec->connecting, 1);  // no attempt to come back

    // A signature that has already expired is refused at sign-in.
    auto again = sdkFor(gatewayUrl());
    // Initialising succeeds without a signature; the refusal comes from login, where a lifetime of
    // -1 s gives one already past its end.
    ASSERT_EQ(run(again->base().initSdk(appID(), SDK_LOG_NONE, nullptr)).code, 0);
    EXPECT_EQ(run(again->base().login(QStringLiteral("alice"), sigFor(QStringLiteral("alice"), -1))).code,
              SDK_ERR_USER_SIG_EXPIRED);
}

// The signature lasts 20 s and the waits double from 1 s: four attempts fall within 15 s, the
// fifth at 15 + 16 = 31 s, after the signature's end. That attempt finds the server running again,
// yet ends in sigExpired instead of a session.
TEST_F(SessionOverSocketTest, ASignatureThatExpiredWhileOfflineEndsTheSessionAtReconnect) {
    auto alice = signIn(QStringLiteral("alice"), 20);
    // Kept because the client goes on dialling the same URL, so the restarted server must listen
    // on the old port.
    const quint16 port = apiPort_;
    stopServer();
    ASSERT_TRUE(waitUntil([&] { return alice->rec->failed == 1; }));
    EXPECT_EQ(alice->rec->lastFailCode, SDK_ERR_NETWORK);
    // Attempts at 1, 3, 7 and 15 s fail while the service is away.
    for (int secs : {1, 2, 4, 8}) {
        // The count is read before the clock moves and the failure awaited before the next step,
        // so one step matches one attempt.
        const int before = alice->rec->failed;
        advance(std::chrono::seconds(secs));
        ASSERT_TRUE(waitUntil([&] { return alice->rec->failed == before + 1; })) << secs;
    }
    EXPECT_EQ(alice->rec->connecting, 1 + 4);
    startServer(port);
    advance(std::chrono::seconds(16));  // at 31 s the signature has expired
    ASSERT_TRUE(waitUntil([&] { return alice->rec->sigExpired == 1; }));
    EXPECT_TRUE(alice->sdk->base().getLoginUser().isEmpty());
    EXPECT_EQ(alice->rec->connected, 1);
    advance(std::chrono::minutes(2));
    drain();
    EXPECT_EQ(alice->rec->connecting, 1 + 5);
}

// With 30 s between pings and 10 s to wait for a pong, the silence is noticed at 40 s; the check
// at 39 s pins the lower side.
TEST_F(SessionOverSocketTest, ALinkThatStopsAnsweringIsNoticedWithin40SecondsAndComesBack) {
    auto alice = signIn(QStringLiteral("alice"));
    ASSERT_TRUE(waitUntil([&] { return alice->rec->syncFinished == 1; }));
    // The link stays open but nothing comes back: no close, no error.
    pauseServerConnections();
    advance(WebSocketTransport::kPingInterval);  // the ping goes out
    // The ping has to be out before the clock moves on, because the wait for its pong starts with
    // it.
    drain();
    advance(WebSocketTransport::kPongTimeout - std::chrono::seconds(1));
    drain();
    EXPECT_EQ(alice->rec->failed, 0);
    advance(std::chrono::seconds(1));  // 40 s: no pong
    ASSERT_TRUE(waitUntil([&] { return alice->rec->failed == 1; }));
    EXPECT_EQ(alice->rec->lastFailCode, SDK_ERR_NETWORK);

    // The usual way back: connecting, a new link after the first wait, the
    // session and what arrived meanwhile.
    advance(SdkClient::kReconnectFirstDelay);
    ASSERT_TRUE(waitUntil([&] { return alice->rec->connected == 2 && alice->rec->syncFinished == 2; }));
    EXPECT_EQ(alice->rec->connecting, 2);
    auto bob = signIn(QStringLiteral("bob"));
    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("still there?")).code, 0);
    ASSERT_TRUE(waitUntil([&] { return alice->rec->received.size() == 1; }));
}

// The quiet client is a bare QWebSocket that sends the login frame by hand, since an SDK client
// would ping and so keep its session alive. Alice goes through the same 90 s beside it for
// comparison.
TEST_F(SessionOverSocketTest, TheServiceEndsASessionThatSentNothingFor90Seconds) {
    auto alice = signIn(QStringLiteral("alice"));  // pings every 30 s
    // A client that signs in and then sends nothing at all, not even pings.
    QWebSocket quiet;
    quiet.open(gatewayUrl());
    ASSERT_TRUE(waitUntil([&] { return quiet.state() == QAbstractSocket::ConnectedState; }));
    QStringList frames;
    QObject::connect(&quiet, &QWebSocket::textMessageReceived, [&](const QString& frame) { frames << frame; });
    const QJsonObject login{{"id", 1}, {"op", "login"},
                            {"args", QJsonObject{{"userID", "bob"}, {"userSig", sigFor(QStringLiteral("bob"))},
                                                 {"appID", appID()}}}};
    quiet.sendTextMessage(QString::fromUtf8(QJsonDocument(login).toJson(QJsonDocument::Compact)));
    ASSERT_TRUE(waitUntil([&] { return server_->chat().isOnline(QStringLiteral("bob")); }));

    advance(devserver::ChatGateway::kIdleLimit - std::chrono::seconds(1));
    drain();
    EXPECT_EQ(quiet.state(), QAbstractSocket::ConnectedState);
    EXPECT_TRUE(server_->chat().isOnline(QStringLiteral("bob")));
    advance(std::chrono::seconds(1));
    ASSERT_TRUE(waitUntil([&] { return quiet.state() == QAbstractSocket::UnconnectedState; }));
    // The close code shows that the service ended the link on purpose; a connection that merely
    // dropped would not carry it.
    EXPECT_EQ(quiet.closeCode(), QWebSocketProtocol::CloseCodeGoingAway);
    EXPECT_FALSE(server_->chat().isOnline(QStringLiteral("bob")));
    // The client that pinged all along is still there.
    EXPECT_TRUE(server_->chat().isOnline(QStringLiteral("alice")));
    EXPECT_EQ(alice->rec->failed, 0);
}

}  // namespace velora::test
