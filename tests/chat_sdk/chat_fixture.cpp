/*
 * Gives each test a chat core in the same process and lets SDK clients talk to it through
 * in-process transports. SetUp fills the core with users and friendships, signIn joins an SDK to a
 * Recorder, and the send helpers run one SDK task to its answer. Clients point into the core, so
 * they have to be gone before TearDown resets it.
 */
#include "chat_fixture.h"

#include "chat_core_harness.h"

#include "devserver/core/friend_store.h"
#include "devserver/core/in_process_transport.h"
#include "devserver/core/user_store.h"
#include "test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace velora::test {

// Later matches overwrite earlier ones and the change events are scanned last, so a match there
// wins over one among the new conversations. An id that was not seen gives nullopt.
std::optional<SdkConversation> Recorder::lastSeen(const QString& conversationID) const {
    std::optional<SdkConversation> found;
    auto scan = [&](const QList<QList<SdkConversation>>& events) {
        for (const auto& list : events)
            for (const auto& c : list)
                if (c.conversationID == conversationID) found = c;
    };
    scan(newConversations);
    scan(changedConversations);
    return found;
}

// The SDK holds raw listener pointers, so they are removed first and the SDK is destroyed while
// the Recorder still lives. Left to member order, rec would go before sdk.
TestClient::~TestClient() {
    if (sdk) {
        sdk->base().removeConnectionListener(rec.get());
        sdk->conversations().removeConversationListener(rec.get());
        sdk->messages().removeAdvancedMsgListener(rec.get());
    }
    sdk.reset();
}

void ChatFixture::SetUp() {
    // Device-local stores of earlier tests are gone: each test starts clean.
    clearLocalChatStores();
    core_ = openTestCore(kAppID, QByteArrayLiteral("test-secret-0123456789abcdef"));
    ASSERT_TRUE(core_);
    devserver::UserStore users(*core_);
    for (const auto& [id, nick] : {std::pair{"alice", "Alice"}, {"bob", "Bob"}, {"carol", "Carol"}, {"dave", "Dave"}})
        ASSERT_TRUE(users.upsert({QString::fromLatin1(id), QString::fromLatin1(nick),
                                  QStringLiteral("http://127.0.0.1/face/") + QString::fromLatin1(id), {}, 0, {}}));
    devserver::FriendStore friends(*core_);
    ASSERT_TRUE(friends.makeFriends(QStringLiteral("alice"), QStringLiteral("bob")));
    ASSERT_TRUE(friends.makeFriends(QStringLiteral("alice"), QStringLiteral("carol")));
}

// Handling one event can post another, hence several rounds; the fixed number ends the loop even
// if events keep coming.
void drain() {
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void ChatFixture::TearDown() {
    drain();  // frames still queued reach their ends before the core goes
    core_.reset();
    drain();
}

std::unique_ptr<ChatSdk> ChatFixture::newSdk() {
    devserver::ChatCore* core = core_.get();
    // The factory captures a raw core pointer and makes a new transport at each call, so it must
    // not run after core_ is reset.
    return std::make_unique<ChatSdk>(
        [core]() -> std::unique_ptr<SdkTransport> { return std::make_unique<devserver::InProcessTransport>(*core); });
}

QString ChatFixture::sigFor(const QString& userID, qint64 validSecs) const {
    return core_->issueUserSig(userID, validSecs);
}

std::unique_ptr<TestClient> ChatFixture::signIn(const QString& userID) {
    auto c = std::make_unique<TestClient>();
    c->sdk = newSdk();
    c->rec = std::make_unique<Recorder>();
    const SdkCode init = run(c->sdk->base().initSdk(kAppID, SDK_LOG_NONE, c->rec.get()));
    EXPECT_EQ(init.code, 0);
    // Both listeners are added before login, so events that arrive during it are recorded too.
    c->sdk->conversations().addConversationListener(c->rec.get());
    c->sdk->messages().addAdvancedMsgListener(c->rec.get());
    const SdkCode login = run(c->sdk->base().login(userID, sigFor(userID)));
    EXPECT_EQ(login.code, 0) << login.desc.toStdString();
    return c;
}

SdkResult<SdkMessage> ChatFixture::send(TestClient& from, const QString& to, SdkMessage message) {
    return run(from.sdk->messages().sendMessage(message, to, {}));
}

SdkResult<SdkMessage> ChatFixture::sendText(TestClient& from, const QString& to, const QString& text) {
    const auto created = run(from.sdk->messages().createTextMessage(text));
    EXPECT_TRUE(created.hasData());
    return send(from, to, *created.data);
}

void ChatFixture::advanceSecs(int secs) { clock_->advance(std::chrono::seconds(secs)); }

}  // namespace velora::test
