/*
 * Runs an in-process chat core holding four stored users and signs real SDK clients in to it, so a
 * test drives both ends of a friendship. SetUp opens the core and stores the users; signIn then
 * connects a client to that core through an in-process transport and registers its recorder. The
 * other helpers send one request through a client's SDK and reduce the answer to a code or a list,
 * while pushed events collect in the recorders. Clients have to be gone before TearDown destroys
 * the core, which holds when they are locals of the test body.
 */
#include "friend_fixture.h"

#include "chat_core_harness.h"

#include "devserver/core/in_process_transport.h"
#include "devserver/core/user_store.h"
#include "test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace velora::test {

// A list added to the recorder has to be added here too, or its events go unnoticed; clear() needs
// no such change, since it assigns a fresh recorder.
bool FriendRecorder::empty() const {
    return received.isEmpty() && applicationsAdded.isEmpty() && applicationsDeleted.isEmpty() &&
           friendsAdded.isEmpty() && friendsDeleted.isEmpty() && friendsChanged.isEmpty() && selfUpdates.isEmpty() &&
           statuses.isEmpty();
}

FriendClient::~FriendClient() {
    if (sdk) {
        sdk->base().removeConnectionListener(rec.get());
        sdk->messages().removeAdvancedMsgListener(rec.get());
        sdk->friendship().removeFriendListener(rec.get());
    }
    // Members are destroyed in reverse order, so rec would go before sdk; the reset ends the SDK
    // while the recorder it was given still exists.
    sdk.reset();
}

void drainFrames() {
    // A fixed number of rounds, because handling one event may post the next.
    for (int i = 0; i < 20; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::processEvents();
    }
}

void FriendFixture::SetUp() {
    clearLocalChatStores();
    core_ = openTestCore(kAppID, QByteArrayLiteral("friend-test-secret-0123456789"));
    // A fatal failure here skips the test body, but TearDown still runs, with core_ null.
    ASSERT_TRUE(core_);
    devserver::UserStore users(*core_);
    for (const auto& [id, nick] : {std::pair{"alice", "Alice"}, {"bob", "Bob"}, {"carol", "Carol"}, {"dave", "Dave"}}) {
        devserver::UserRecord user;
        user.userID = QString::fromLatin1(id);
        user.nickName = QString::fromLatin1(nick);
        user.faceUrl = QStringLiteral("http://127.0.0.1/face/") + user.userID;
        user.customInfo.insert(QStringLiteral("UserName"), QString(QStringLiteral("no_") + user.userID));
        ASSERT_TRUE(users.upsert(user));
    }
}

void FriendFixture::TearDown() {
    drainFrames();
    core_.reset();
    drainFrames();
}

std::unique_ptr<FriendClient> FriendFixture::signIn(const QString& userID) {
    auto c = std::make_unique<FriendClient>();
    c->userID = userID;
    devserver::ChatCore* core = core_.get();
    c->sdk = std::make_unique<ChatSdk>(
        [core]() -> std::unique_ptr<SdkTransport> { return std::make_unique<devserver::InProcessTransport>(*core); });
    c->rec = std::make_unique<FriendRecorder>();
    EXPECT_EQ(run(c->sdk->base().initSdk(kAppID, SDK_LOG_NONE, c->rec.get())).code, 0);
    // Registered before login, so that what arrives during sign-in is recorded too.
    c->sdk->messages().addAdvancedMsgListener(c->rec.get());
    c->sdk->friendship().addFriendListener(c->rec.get());
    const SdkCode login = run(c->sdk->base().login(userID, core_->issueUserSig(userID, 86400)));
    EXPECT_EQ(login.code, 0) << login.desc.toStdString();
    drainFrames();
    return c;
}

int FriendFixture::sendText(FriendClient& from, const QString& to, const QString& text) {
    const auto created = run(from.sdk->messages().createTextMessage(text));
    EXPECT_TRUE(created.hasData());
    // -1 marks a text that was never sent, as there is no message to dereference.
    if (!created.hasData()) return -1;
    return run(from.sdk->messages().sendMessage(*created.data, to, {})).code;
}

int FriendFixture::requestFriend(FriendClient& from, const QString& to, const QString& greeting,
                                 const QString& remark) {
    SdkFriendAddApplication application;
    application.userID = to;
    application.addWording = greeting;
    application.friendRemark = remark;
    application.addType = SDK_FRIEND_TYPE_BOTH;
    return run(from.friendship().addFriend(application)).code;
}

int FriendFixture::relation(FriendClient& me, const QString& other, int checkType) {
    const auto r = run(me.friendship().checkFriend({other}, checkType));
    EXPECT_TRUE(r.hasData());
    if (!r.hasData() || r.data->isEmpty()) return -1;
    EXPECT_EQ(r.data->first().userID, other);
    return r.data->first().resultType;
}

QStringList FriendFixture::friendIDs(FriendClient& me) {
    const auto r = run(me.friendship().getFriendList());
    EXPECT_TRUE(r.hasData());
    QStringList ids;
    if (r.hasData())
        for (const auto& f : *r.data) ids.append(f.userID);
    return ids;
}

void FriendFixture::befriend(FriendClient& a, FriendClient& b) {
    ASSERT_EQ(requestFriend(a, b.userID), 0);
    ASSERT_EQ(run(b.friendship().acceptFriendApplication(a.userID, SDK_FRIEND_ACCEPT_AGREE_AND_ADD)).code, 0);
    // Events of both steps must land before the clear, or they would count as the test's own;
    // messages recorded earlier are wiped as well.
    drainFrames();
    a.rec->clear();
    b.rec->clear();
}

}  // namespace velora::test
