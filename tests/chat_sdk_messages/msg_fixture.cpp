/*
 * Runs a chat core inside the test process on a virtual clock and hands the tests signed-in
 * clients that talk to it. SetUp opens the core, stores users and friendships, and installs hooks
 * that answer group questions from groups_, so the group exists as that table alone. signIn needs
 * the open core: it connects an SDK to it through an in-process transport and attaches a recorder
 * for the callbacks. The send helpers create a message, then send it, while setMember and
 * advanceSecs change membership and time between the steps of a test.
 */
#include "msg_fixture.h"

#include "devserver/core/friend_store.h"
#include "devserver/core/in_process_transport.h"
#include "devserver/core/user_store.h"
#include "test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace velora::test {

// The loop does not stop at the first match: events are stored in arrival order, so the last match
// is the newest state. Without a match the result is nullopt.
std::optional<SdkConversation> MsgRecorder::lastSeen(const QString& conversationID) const {
    std::optional<SdkConversation> found;
    for (const auto& c : conversations)
        if (c.conversationID == conversationID) found = c;
    return found;
}

// Members are destroyed in reverse order of declaration, which would free the recorder before the
// SDK that calls it. So the listeners are removed and the SDK is reset here, while the recorder
// still exists.
MsgClient::~MsgClient() {
    if (sdk) {
        sdk->conversations().removeConversationListener(rec.get());
        sdk->messages().removeAdvancedMsgListener(rec.get());
    }
    sdk.reset();
}

void MsgFixture::SetUp() {
    clearLocalChatStores();
    core_ = openTestCore(kAppID, QByteArrayLiteral("test-secret-0123456789abcdef"));
    ASSERT_TRUE(core_);
    for (const auto& [id, nick] : {std::pair{"alice", "Alice"}, {"bob", "Bob"}, {"carol", "Carol"}, {"dave", "Dave"}})
        addUser(QString::fromLatin1(id), QString::fromLatin1(nick));
    devserver::FriendStore friends(*core_);
    ASSERT_TRUE(friends.makeFriends(QStringLiteral("alice"), QStringLiteral("bob")));
    ASSERT_TRUE(friends.makeFriends(QStringLiteral("alice"), QStringLiteral("carol")));
    ASSERT_TRUE(friends.makeFriends(QStringLiteral("bob"), QStringLiteral("carol")));

    setMember(kGroup, QStringLiteral("alice"), SDK_GROUP_MEMBER_ROLE_SUPER);
    setMember(kGroup, QStringLiteral("bob"), SDK_GROUP_MEMBER_ROLE_ADMIN);
    setMember(kGroup, QStringLiteral("carol"), SDK_GROUP_MEMBER_ROLE_MEMBER);
    devserver::CoreHooks& hooks = core_->hooks();
    // The hooks look into groups_ when they are called, so a setMember in the middle of a test
    // counts from the next request on. The recipients returned here are the members at that
    // moment, the sender included.
    hooks.groupSendRoute = [this](devserver::ChatCore&, const QString& sender, const QString& groupID) {
        const auto members = groups_.value(groupID);
        if (!members.contains(sender))
            return devserver::GroupSendRoute{SDK_ERR_NOT_GROUP_MEMBER, QStringLiteral("not a member"), {}};
        return devserver::GroupSendRoute{0, {}, members.keys()};
    };
    hooks.groupHistoryAccess = [this](devserver::ChatCore&, const QString& viewer, const QString& groupID) {
        if (!groups_.value(groupID).contains(viewer))
            return devserver::GroupHistoryAccess{SDK_ERR_NOT_GROUP_MEMBER, QStringLiteral("not a member"), 0};
        return devserver::GroupHistoryAccess{};
    };
    // A missing group or user yields 0 from QHash::value, the same number that setMember takes as
    // removal.
    hooks.groupMemberRole = [this](devserver::ChatCore&, const QString& groupID, const QString& userID) {
        return groups_.value(groupID).value(userID);
    };
}

void MsgFixture::TearDown() {
    // Events queued by the test are handled while the core still exists; the second drain takes up
    // what is queued while it closes.
    drainEvents();
    core_.reset();
    drainEvents();
}

void MsgFixture::addUser(const QString& userID, const QString& nickName) {
    ASSERT_TRUE(devserver::UserStore(*core_).upsert(
        {userID, nickName, QStringLiteral("http://127.0.0.1/face/") + userID, {}, 0, {}}));
}

void MsgFixture::setMember(const QString& groupID, const QString& userID, int role) {
    if (role == 0)
        groups_[groupID].remove(userID);
    else
        groups_[groupID].insert(userID, role);
}

std::unique_ptr<MsgClient> MsgFixture::signIn(const QString& userID) {
    auto c = std::make_unique<MsgClient>();
    c->userID = userID;
    devserver::ChatCore* core = core_.get();
    c->sdk = std::make_unique<ChatSdk>(
        [core]() -> std::unique_ptr<SdkTransport> { return std::make_unique<devserver::InProcessTransport>(*core); });
    c->rec = std::make_unique<MsgRecorder>();
    EXPECT_EQ(run(c->sdk->base().initSdk(kAppID, SDK_LOG_NONE, nullptr)).code, 0);
    // The listeners are attached before the login, so events that the login itself sets off are
    // recorded too.
    c->sdk->conversations().addConversationListener(c->rec.get());
    c->sdk->messages().addAdvancedMsgListener(c->rec.get());
    const SdkCode login = run(c->sdk->base().login(userID, core_->issueUserSig(userID, 86400)));
    EXPECT_EQ(login.code, 0) << login.desc.toStdString();
    return c;
}

// A gtest ASSERT cannot be used in a function that returns a value. A failed creation is therefore
// reported with EXPECT and replaced by an empty message, which avoids reading an empty optional.
SdkMessage MsgFixture::created(SdkResult<SdkMessage> r) {
    EXPECT_TRUE(r.hasData()) << r.code << " " << r.desc.toStdString();
    return r.data.value_or(SdkMessage{});
}

SdkResult<SdkMessage> MsgFixture::sendText(MsgClient& from, const QString& to, const QString& text, bool receipt) {
    const SdkMessage m = created(run(from.messages().createTextMessage(text)));
    return run(from.messages().sendMessage(m, to, {}, SDK_PRIORITY_DEFAULT, false, std::nullopt, receipt));
}

SdkResult<SdkMessage> MsgFixture::sendGroupText(MsgClient& from, const QString& text, bool receipt,
                                                const QStringList& at) {
    const SdkMessage m = created(run(at.isEmpty() ? from.messages().createTextMessage(text)
                                                  : from.messages().createTextAtMessage(text, at)));
    return run(from.messages().sendMessage(m, {}, kGroup, SDK_PRIORITY_DEFAULT, false, std::nullopt, receipt));
}

SdkResult<SdkMessage> MsgFixture::sendCustom(MsgClient& from, const QString& to, const QString& groupID,
                                             const QString& data) {
    const SdkMessage m = created(run(from.messages().createCustomMessage(data, QStringLiteral("[混合消息]"))));
    return run(from.messages().sendMessage(m, to, groupID));
}

void MsgFixture::advanceSecs(int secs) { clock_->advance(std::chrono::seconds(secs)); }

}  // namespace velora::test
