// A client busy with its own work keeps its link: a backlog whose handling
// outlasts the wait for a pong, and a stall of the whole process while a
// pong is under way, are not taken for a silent service.
#include "devserver/core/message_inject.h"
#include "gateway_fixture.h"
#include "platform/chat_sdk/sdk_codes.h"
#include "platform/chat_sdk/web_socket_transport.h"
#include "test_util.h"

#include <QCoreApplication>
#include <QJsonObject>

namespace velora::test {
namespace {

using BusyClientTest = GatewayTest;

// Handling a message costs this client 20 ms of (virtual) time: time passes
// while the event loop is held, as work on the UI thread holds it.
struct CostlyInbox : SdkAdvancedMsgListener {
    explicit CostlyInbox(VirtualClock& clock) : clock(clock) {}
    void onRecvNewMessage(const SdkMessage& m) override {
        texts << (m.textElem ? m.textElem->text : QString());
        clock.setNow(clock.nowMs() + 20);
    }
    VirtualClock& clock;
    QStringList texts;
};

TEST_F(BusyClientTest, ABacklogWhoseHandlingOutlastsThePongWaitKeepsTheLink) {
    auto alice = signIn(QStringLiteral("alice"));
    ASSERT_TRUE(waitUntil([&] { return alice->rec->syncFinished == 1; }));
    CostlyInbox inbox(clock_.get());
    alice->sdk->messages().addAdvancedMsgListener(&inbox);

    // A second before the ping, the service sends 1,000 messages at once:
    // 20 s of work for the client, twice the wait for a pong.
    advance(WebSocketTransport::kPingInterval - std::chrono::seconds(1));
    drain();
    QStringList sent;
    for (int i = 0; i < 1000; ++i) {
        devserver::InjectedMessage m;
        m.sender = QStringLiteral("bob");
        m.receiver = QStringLiteral("alice");
        m.elemType = SDK_ELEM_TYPE_TEXT;
        m.element = QJsonObject{{QStringLiteral("text"), QStringLiteral("backlog %1").arg(i)}};
        ASSERT_EQ(devserver::injectMessage(server_->chat(), m).code, 0);
        sent << m.element.value(QStringLiteral("text")).toString();
    }
    const qint64 before = clock_->nowMs();
    // The event loop runs; whatever timers its turns find due fire after them.
    const bool all = waitUntil([&] {
        QCoreApplication::processEvents();
        clock_->advance(Clock::Ms::zero());
        return inbox.texts.size() == sent.size() || alice->rec->failed > 0;
    }, 60000);
    alice->sdk->messages().removeAdvancedMsgListener(&inbox);
    ASSERT_TRUE(all) << inbox.texts.size();
    EXPECT_EQ(alice->rec->failed, 0) << "the link was taken for lost after " << inbox.texts.size() << " messages";
    EXPECT_EQ(alice->rec->connecting, 1);
    EXPECT_TRUE(inbox.texts == sent) << "in the service's order, once each";
    EXPECT_GE(clock_->nowMs() - before, 20000);
}

TEST_F(BusyClientTest, AStallOfTheProcessWhileAPongIsUnderWayIsNotASilentService) {
    for (const bool serviceAnswers : {true, false}) {
        SCOPED_TRACE(serviceAnswers ? "the service answers" : "the service is silent");
        auto client = signIn(serviceAnswers ? QStringLiteral("alice") : QStringLiteral("carol"));
        ASSERT_TRUE(waitUntil([&] { return client->rec->syncFinished == 1; }));
        if (!serviceAnswers) pauseServerConnections();
        // The ping goes out, and the process is held for 25 s before its
        // event loop runs again: the pong, if any, waits unread.
        clock_->advance(WebSocketTransport::kPingInterval);
        clock_->setNow(clock_->nowMs() + 25000);
        clock_->advance(Clock::Ms::zero());
        drain();
        EXPECT_EQ(client->rec->failed, 0);
        // Another full wait, and a silent service is found out.
        advance(WebSocketTransport::kPongTimeout);
        drain();
        EXPECT_EQ(client->rec->failed, serviceAnswers ? 0 : 1);
    }
}

}  // namespace
}  // namespace velora::test
