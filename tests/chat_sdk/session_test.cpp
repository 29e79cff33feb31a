// Sign-in: signatures, one live session per user, expiry, sign-out.
#include "chat_fixture.h"
#include "devserver/core/in_process_transport.h"
#include "devserver/core/user_sig.h"
#include "test_util.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>

namespace velora::test {

using devserver::UserSig;

namespace {

// The next request of `op` whose answer comes with the link's close; or,
// while `holding`, every frame kept back until the link hands them over and
// closes (closeAfterHeld).
struct CloseWithAnswer {
    QString op;
    bool armed = false;
    qint64 id = -1;
    bool holding = false;
    QList<QByteArray> held;
    QPointer<SdkTransport> link;  // the link opened last
};

// A link to the core that reads that answer and then closes, in one go, as a
// socket does when the service answers and hangs up.
class ClosingLink final : public SdkTransport {
public:
    ClosingLink(devserver::ChatCore& core, std::shared_ptr<CloseWithAnswer> plan)
        : inner_(new devserver::InProcessTransport(core, this)), plan_(std::move(plan)) {
        plan_->link = this;
        connect(inner_, &SdkTransport::opened, this, &SdkTransport::opened);
        connect(inner_, &SdkTransport::failed, this, &SdkTransport::failed);
        connect(inner_, &SdkTransport::closed, this, &SdkTransport::closed);
        connect(inner_, &SdkTransport::frameReceived, this, [this](const QByteArray& frame) {
            if (plan_->holding) {
                plan_->held.append(frame);
                return;
            }
            Q_EMIT frameReceived(frame);
            if (plan_->id < 0 || QJsonDocument::fromJson(frame).object().value(QLatin1String("id")).toInteger(-2) != plan_->id)
                return;
            plan_->id = -1;
            Q_EMIT closed(1006, QStringLiteral("closed after its answer"));
        });
    }
    void open() override { inner_->open(); }
    void close() override { inner_->close(); }
    bool isOpen() const override { return inner_->isOpen(); }
    void sendFrame(const QByteArray& frame) override {
        const QJsonObject request = QJsonDocument::fromJson(frame).object();
        if (plan_->armed && request.value(QLatin1String("op")).toString() == plan_->op) {
            plan_->armed = false;
            plan_->id = request.value(QLatin1String("id")).toInteger(-1);
        }
        inner_->sendFrame(frame);
    }

    // The frames held back read at once; the link stays.
    void releaseHeld() {
        plan_->holding = false;
        for (const QByteArray& frame : std::exchange(plan_->held, {})) Q_EMIT frameReceived(frame);
    }

    // The frames held back read at once, then the link's end.
    void closeAfterHeld() {
        plan_->holding = false;
        inner_->close();
        for (const QByteArray& frame : std::exchange(plan_->held, {})) Q_EMIT frameReceived(frame);
        Q_EMIT closed(1006, QStringLiteral("closed after a backlog"));
    }

private:
    devserver::InProcessTransport* inner_;
    std::shared_ptr<CloseWithAnswer> plan_;
};

// Counts the new messages the client hands on while its link serves, before
// and after its listeners heard that the link came back.
struct LinkOrder : SdkAdvancedMsgListener {
    SdkClient* client = nullptr;
    Recorder* rec = nullptr;
    int whileLinkedUnheard = 0;
    QStringList texts;
    void onRecvNewMessage(const SdkMessage& m) override {
        texts << (m.textElem ? m.textElem->text : QString());
        if (client->precondition().code == 0 && rec->connected == 1) ++whileLinkedUnheard;
    }
};

// What the client's listeners hear, in the order they hear it.
struct HeardOrder : SdkConnectionListener, SdkConversationListener, SdkAdvancedMsgListener {
    QStringList heard;
    void onConnectSuccess() override { heard << QStringLiteral("connected"); }
    void onSyncServerFinish() override { heard << QStringLiteral("synced"); }
    void onRecvNewMessage(const SdkMessage& m) override { heard << (m.textElem ? m.textElem->text : QString()); }
};

// The changes to messages the client hands on: revoked ids, and each
// modified message's id and custom data.
struct ChangesHeard : SdkAdvancedMsgListener {
    int received = 0;
    QStringList revoked;
    QStringList modified;
    void onRecvNewMessage(const SdkMessage&) override { ++received; }
    void onRecvMessageRevokedWithInfo(const QString& msgID, const SdkUserFullInfo&, const QString&) override {
        revoked << msgID;
    }
    void onRecvMessageModified(const SdkMessage& m) override {
        modified << m.msgID + QLatin1Char('=') + (m.customElem ? m.customElem->data : QString());
    }
};

}  // namespace

class SessionTest : public ChatFixture {
protected:
    // Alice signed in over links that follow `plan`.
    void signInOverClosingLink(TestClient& alice, const std::shared_ptr<CloseWithAnswer>& plan);
};

void SessionTest::signInOverClosingLink(TestClient& alice, const std::shared_ptr<CloseWithAnswer>& plan) {
    devserver::ChatCore* core = core_.get();
    alice.sdk = std::make_unique<ChatSdk>(
        [core, plan]() -> std::unique_ptr<SdkTransport> { return std::make_unique<ClosingLink>(*core, plan); });
    alice.rec = std::make_unique<Recorder>();
    ASSERT_EQ(run(alice.sdk->base().initSdk(kAppID, SDK_LOG_NONE, alice.rec.get())).code, 0);
    ASSERT_EQ(run(alice.sdk->base().login(QStringLiteral("alice"), sigFor(QStringLiteral("alice")))).code, 0);
}

TEST(UserSigTest, AcceptsOnlyItsOwnUnexpiredSignatures) {
    const QByteArray secret = QByteArrayLiteral("0123456789abcdef0123");
    const QString sig = UserSig::issue(secret, 7, QStringLiteral("alice"), 2000);
    EXPECT_EQ(UserSig::verify(secret, 7, QStringLiteral("alice"), sig, 1999).code, 0);
    EXPECT_EQ(UserSig::verify(secret, 7, QStringLiteral("alice"), sig, 1999).expireAt, 2000);
    EXPECT_EQ(UserSig::verify(secret, 7, QStringLiteral("alice"), sig, 2000).code, SDK_ERR_USER_SIG_EXPIRED);
    EXPECT_EQ(UserSig::verify(secret, 7, QStringLiteral("bob"), sig, 1000).code, SDK_ERR_USER_SIG_INVALID);
    EXPECT_EQ(UserSig::verify(secret, 8, QStringLiteral("alice"), sig, 1000).code, SDK_ERR_USER_SIG_INVALID);
    EXPECT_EQ(UserSig::verify(QByteArrayLiteral("another-secret-0123"), 7, QStringLiteral("alice"), sig, 1000).code,
              SDK_ERR_USER_SIG_INVALID);
    // A payload changed to a later expiry no longer matches its MAC.
    QStringList parts = sig.split(QLatin1Char('.'));
    parts[1] = QString::fromLatin1(QByteArray(R"({"a":7,"u":"alice","e":9999})")
                                       .toBase64(QByteArray::Base64UrlEncoding | QByteArray::OmitTrailingEquals));
    EXPECT_EQ(UserSig::verify(secret, 7, QStringLiteral("alice"), parts.join(QLatin1Char('.')), 3000).code,
              SDK_ERR_USER_SIG_INVALID);
    for (const char* junk : {"", "v1", "v1..", "v2.a.b", "v1.%%%.###"})
        EXPECT_EQ(UserSig::verify(secret, 7, QStringLiteral("alice"), QString::fromLatin1(junk), 1000).code,
                  SDK_ERR_USER_SIG_INVALID)
            << junk;
}

TEST_F(SessionTest, LoginChecksTheSignatureAndReportsTheConnection) {
    auto sdk = newSdk();
    Recorder rec;
    ASSERT_EQ(run(sdk->base().initSdk(kAppID, SDK_LOG_NONE, &rec)).code, 0);
    sdk->conversations().addConversationListener(&rec);
    EXPECT_EQ(run(sdk->base().login(QStringLiteral("alice"), sigFor(QStringLiteral("bob")))).code,
              SDK_ERR_USER_SIG_INVALID);
    EXPECT_EQ(run(sdk->base().login(QStringLiteral("alice"), sigFor(QStringLiteral("alice"), -1))).code,
              SDK_ERR_USER_SIG_EXPIRED);
    EXPECT_TRUE(sdk->base().getLoginUser().isEmpty());

    ASSERT_EQ(run(sdk->base().login(QStringLiteral("alice"), sigFor(QStringLiteral("alice")))).code, 0);
    EXPECT_EQ(sdk->base().getLoginUser(), QStringLiteral("alice"));
    EXPECT_EQ(rec.connected, 1);
    EXPECT_GE(rec.connecting, 1);
    ASSERT_TRUE(waitUntil([&] { return rec.syncFinished == 1; }));  // after the login answer
    // A first-time user with a valid signature gets a profile of their own.
    auto erin = signIn(QStringLiteral("erin"));
    EXPECT_EQ(erin->sdk->base().getLoginUser(), QStringLiteral("erin"));

    ASSERT_EQ(run(sdk->base().logout()).code, 0);
    EXPECT_EQ(run(sdk->conversations().getConversationList(QStringLiteral("0"))).code, SDK_ERR_NOT_LOGGED_IN);
    EXPECT_EQ(run(sdk->base().logout()).code, 0);
    sdk->base().removeConnectionListener(&rec);
    sdk->conversations().removeConversationListener(&rec);
}

TEST_F(SessionTest, ASecondLoginKicksTheFirstSession) {
    auto first = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    auto second = signIn(QStringLiteral("alice"));
    ASSERT_TRUE(waitUntil([&] { return first->rec->kicked == 1; }));
    EXPECT_TRUE(first->sdk->base().getLoginUser().isEmpty());
    EXPECT_EQ(run(first->sdk->conversations().getConversationList(QStringLiteral("0"))).code, SDK_ERR_NOT_LOGGED_IN);
    // Messages now reach the new session only.
    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("hi")).code, 0);
    ASSERT_TRUE(waitUntil([&] { return second->rec->received.size() == 1; }));
    drain();
    EXPECT_TRUE(first->rec->received.isEmpty());
    EXPECT_EQ(second->rec->kicked, 0);
}

TEST_F(SessionTest, AnExpiringSignatureEndsTheSession) {
    auto sdk = newSdk();
    Recorder rec;
    ASSERT_EQ(run(sdk->base().initSdk(kAppID, SDK_LOG_NONE, &rec)).code, 0);
    ASSERT_EQ(run(sdk->base().login(QStringLiteral("alice"), sigFor(QStringLiteral("alice"), 60))).code, 0);
    advanceSecs(59);
    drain();
    EXPECT_EQ(rec.sigExpired, 0);
    advanceSecs(1);
    ASSERT_TRUE(waitUntil([&] { return rec.sigExpired == 1; }));
    EXPECT_TRUE(sdk->base().getLoginUser().isEmpty());
    EXPECT_EQ(run(sdk->conversations().getConversationList(QStringLiteral("0"))).code, SDK_ERR_NOT_LOGGED_IN);
    sdk->base().removeConnectionListener(&rec);
}

TEST_F(SessionTest, UnInitDropsListenersAndRefusesLaterCalls) {
    auto alice = signIn(QStringLiteral("alice"));
    auto bob = signIn(QStringLiteral("bob"));
    ASSERT_EQ(run(alice->sdk->base().unInitSdk()).code, 0);
    EXPECT_EQ(run(alice->sdk->conversations().getConversationList(QStringLiteral("0"))).code, SDK_ERR_SDK_NOT_INIT);
    // Alice is offline now: a message for her waits in her conversation list.
    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("later")).code, 0);
    drain();
    EXPECT_TRUE(alice->rec->received.isEmpty());
    auto again = signIn(QStringLiteral("alice"));
    const auto conv = run(again->sdk->conversations().getConversation(QStringLiteral("c2c_bob")));
    ASSERT_TRUE(conv.hasData());
    EXPECT_EQ(conv.data->unreadCount, 1);
}

TEST_F(SessionTest, AnAnswerReadJustBeforeTheLinkClosesAnswersItsRequest) {
    auto plan = std::make_shared<CloseWithAnswer>();
    plan->op = QStringLiteral("message.send");
    TestClient alice;
    ASSERT_NO_FATAL_FAILURE(signInOverClosingLink(alice, plan));

    plan->armed = true;
    const SdkResult<SdkMessage> sent = sendText(alice, QStringLiteral("bob"), QStringLiteral("answered, then closed"));
    EXPECT_EQ(sent.code, 0) << sent.desc.toStdString();
    ASSERT_TRUE(sent.hasData());
    EXPECT_EQ(sent.data->status, SDK_MSG_STATUS_SEND_SUCC);
}

TEST_F(SessionTest, ALinkLostBehindABacklogSignsInAgainAtOnceAndHandsTheBacklogOnInItsOrder) {
    auto plan = std::make_shared<CloseWithAnswer>();
    TestClient alice;
    ASSERT_NO_FATAL_FAILURE(signInOverClosingLink(alice, plan));
    LinkOrder order;
    order.client = &alice.sdk->client();
    order.rec = alice.rec.get();
    alice.sdk->messages().addAdvancedMsgListener(&order);
    auto bob = signIn(QStringLiteral("bob"));
    advanceSecs(5);  // the link has served a while

    // Many slices of frames wait when the link ends.
    constexpr int kBacklog = 10 * SdkClient::kSliceFrames;
    plan->holding = true;
    QStringList sent;
    for (int i = 0; i < kBacklog; ++i) {
        sent << QStringLiteral("backlog %1").arg(i);
        ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), sent.constLast()).code, 0);
    }
    ASSERT_GE(plan->held.size(), kBacklog);
    static_cast<ClosingLink*>(plan->link.data())->closeAfterHeld();
    clock_->advance(SdkClient::kReconnectFirstDelay);  // no attempt waits for it

    // Signed in again on a new link while the old one's frames are handed
    // on; the listeners hear of the return after the last of them.
    ASSERT_TRUE(waitUntil([&] { return alice.rec->connected == 2; }));
    EXPECT_EQ(alice.rec->connecting, 2);
    EXPECT_EQ(order.texts, sent);
    EXPECT_GT(order.whileLinkedUnheard, 0) << "the new link came up only after the backlog";
    // And the session goes on.
    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("after")).code, 0);
    ASSERT_TRUE(waitUntil([&] { return order.texts.size() == kBacklog + 1; }));
    EXPECT_EQ(order.texts.constLast(), QStringLiteral("after"));
    alice.sdk->messages().removeAdvancedMsgListener(&order);
}

// The new link's sign-in answer, its sync notice and a message sent
// meanwhile read in one go: the listeners hear the return first, then the
// rest in the service's order.
TEST_F(SessionTest, AfterALostLinkTheReturnIsHeardBeforeWhatTheNewLinkBrings) {
    auto plan = std::make_shared<CloseWithAnswer>();
    TestClient alice;
    ASSERT_NO_FATAL_FAILURE(signInOverClosingLink(alice, plan));
    HeardOrder order;
    ASSERT_EQ(run(alice.sdk->base().initSdk(kAppID, SDK_LOG_NONE, &order)).code, 0);
    alice.sdk->conversations().addConversationListener(&order);
    alice.sdk->messages().addAdvancedMsgListener(&order);
    auto bob = signIn(QStringLiteral("bob"));
    advanceSecs(5);

    static_cast<ClosingLink*>(plan->link.data())->closeAfterHeld();
    plan->holding = true;  // what the next link reads waits
    clock_->advance(SdkClient::kReconnectFirstDelay);
    ASSERT_TRUE(waitUntil([&] { return plan->held.size() >= 2; })) << "no sign-in answer and sync notice";
    ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("sent meanwhile")).code, 0);
    ASSERT_TRUE(waitUntil([&] { return plan->held.size() >= 3; }));
    order.heard.clear();
    static_cast<ClosingLink*>(plan->link.data())->releaseHeld();

    ASSERT_TRUE(waitUntil([&] { return order.heard.size() >= 3; }));
    EXPECT_EQ(order.heard, (QStringList{QStringLiteral("connected"), QStringLiteral("synced"),
                                        QStringLiteral("sent meanwhile")}));
    alice.sdk->base().removeConnectionListener(&order);
    alice.sdk->conversations().removeConversationListener(&order);
    alice.sdk->messages().removeAdvancedMsgListener(&order);
}

// Revokes and modifications made while the link is down reach the session
// when it signs in again: each changed message once, as it stands then. A
// return after which nothing changed brings nothing again.
TEST_F(SessionTest, ChangesToMessagesMadeWhileTheLinkIsDownComeWithItsReturn) {
    auto plan = std::make_shared<CloseWithAnswer>();
    TestClient alice;
    ASSERT_NO_FATAL_FAILURE(signInOverClosingLink(alice, plan));
    ChangesHeard heard;
    alice.sdk->messages().addAdvancedMsgListener(&heard);
    alice.sdk->conversations().addConversationListener(alice.rec.get());
    auto bob = signIn(QStringLiteral("bob"));
    const auto kept = sendText(*bob, QStringLiteral("alice"), QStringLiteral("kept"));
    const auto revoked = sendText(*bob, QStringLiteral("alice"), QStringLiteral("revoked"));
    const auto made = run(bob->sdk->messages().createCustomMessage(QStringLiteral("v1")));
    ASSERT_TRUE(made.hasData());
    const auto custom = send(*bob, QStringLiteral("alice"), *made.data);
    ASSERT_TRUE(kept.hasData() && revoked.hasData() && custom.hasData());
    ASSERT_TRUE(waitUntil([&] { return heard.received == 3; }));
    const auto modify = [&](const QString& data) {
        SdkMessage change = *custom.data;
        change.customElem->data = data;
        return run(bob->sdk->messages().modifyMessage(change)).code;
    };

    drain();
    const int synced = alice.rec->syncFinished;

    // ---- The link ends as soon as it came up: the next attempt waits.
    static_cast<ClosingLink*>(plan->link.data())->closeAfterHeld();
    ASSERT_TRUE(waitUntil([&] { return !core_->isOnline(QStringLiteral("alice")); }));
    ASSERT_EQ(run(bob->sdk->messages().revokeMessage(revoked.data->msgID)).code, 0);
    ASSERT_EQ(modify(QStringLiteral("v2")), 0);
    ASSERT_EQ(modify(QStringLiteral("v3")), 0);
    drain();
    ASSERT_EQ(alice.rec->connected, 1) << "signed in again before the changes";
    EXPECT_TRUE(heard.revoked.isEmpty() && heard.modified.isEmpty());

    // ---- Back: the revoke, and the custom message as it is now, once.
    clock_->advance(SdkClient::kReconnectFirstDelay);
    ASSERT_TRUE(waitUntil([&] { return alice.rec->connected == 2 && alice.rec->syncFinished == synced + 1; }));
    drain();
    EXPECT_EQ(heard.revoked.join(u' ').toStdString(), revoked.data->msgID.toStdString());
    EXPECT_EQ(heard.modified.join(u' ').toStdString(), QString(custom.data->msgID + QStringLiteral("=v3")).toStdString());

    // ---- A live change, then another return with nothing changed meanwhile: nothing twice.
    ASSERT_EQ(modify(QStringLiteral("v4")), 0);
    ASSERT_TRUE(waitUntil([&] { return heard.modified.size() == 2; }));
    static_cast<ClosingLink*>(plan->link.data())->closeAfterHeld();
    ASSERT_TRUE(waitUntil([&] { return !core_->isOnline(QStringLiteral("alice")); }));
    clock_->advance(SdkClient::kReconnectFirstDelay * 2);
    ASSERT_TRUE(waitUntil([&] { return alice.rec->connected == 3 && alice.rec->syncFinished == synced + 2; }));
    drain();
    EXPECT_EQ(heard.revoked.size(), 1);
    EXPECT_EQ(heard.modified.join(u' ').toStdString(),
              QString(custom.data->msgID + QStringLiteral("=v3 ") + custom.data->msgID + QStringLiteral("=v4")).toStdString());
    alice.sdk->messages().removeAdvancedMsgListener(&heard);
    alice.sdk->conversations().removeConversationListener(alice.rec.get());
}

TEST_F(SessionTest, ARequestWhoseAnswerWaitsBehindABurstIsAnsweredNotTimedOut) {
    auto plan = std::make_shared<CloseWithAnswer>();
    TestClient alice;
    ASSERT_NO_FATAL_FAILURE(signInOverClosingLink(alice, plan));
    auto bob = signIn(QStringLiteral("bob"));

    // A burst read in one go, the answer to alice's own request behind it;
    // its time limit runs out while she works through the burst.
    plan->holding = true;
    for (int i = 0; i < 4 * SdkClient::kSliceFrames; ++i)
        ASSERT_EQ(sendText(*bob, QStringLiteral("alice"), QStringLiteral("burst %1").arg(i)).code, 0);
    auto request = alice.sdk->conversations().getConversationList(QStringLiteral("0"), 10);
    ASSERT_GT(plan->held.size(), 4 * SdkClient::kSliceFrames);
    static_cast<ClosingLink*>(plan->link.data())->releaseHeld();
    for (int slice = 0; slice < 20 && !request.isReady(); ++slice) {
        QCoreApplication::processEvents();
        clock_->advance(SdkClient::kRequestTimeout);
    }
    ASSERT_TRUE(request.isReady());
    const auto answer = run(std::move(request));
    EXPECT_EQ(answer.code, 0) << answer.desc.toStdString();
}

}  // namespace velora::test
