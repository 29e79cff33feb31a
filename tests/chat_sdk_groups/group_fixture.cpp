/*
 * Gives the group tests a running chat core and signed-in clients whose deliveries can be
 * inspected. Each client pairs an SDK with one recorder registered for connection, conversation,
 * message and group callbacks, so tests read results from lists instead of handling callbacks.
 * Creating a group and sending to it drain pending events before returning, so the recorders can
 * be checked right after such a call. Clients reach the core through a raw pointer and so have to
 * be destroyed before it.
 */
#include "group_fixture.h"

#include "devserver/core/in_process_transport.h"
#include "devserver/core/user_store.h"
#include "test_util.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>

namespace velora::test {

namespace {
// Keeps the order of the input, so tests that compare the whole list depend on the order
// delivered. An empty list gives an empty list.
QStringList idsOf(const QList<SdkGroupMemberInfo>& members) {
    QStringList out;
    for (const auto& m : members) out.append(m.userID);
    return out;
}
}  // namespace

void GroupRecorder::onGroupDismissed(const QString& groupID, const SdkGroupMemberInfo& op) {
    events.append({QStringLiteral("onGroupDismissed"), groupID, op.userID, {}, {}});
}

void GroupRecorder::onMemberInvited(const QString& groupID, const SdkGroupMemberInfo& op,
                                    const QList<SdkGroupMemberInfo>& members) {
    events.append({QStringLiteral("onMemberInvited"), groupID, op.userID, idsOf(members), {}});
}

void GroupRecorder::onMemberKicked(const QString& groupID, const SdkGroupMemberInfo& op,
                                   const QList<SdkGroupMemberInfo>& members) {
    events.append({QStringLiteral("onMemberKicked"), groupID, op.userID, idsOf(members), {}});
}

void GroupRecorder::onGroupInfoChanged(const QString& groupID, const QList<SdkGroupChangeInfo>& changes) {
    events.append({QStringLiteral("onGroupInfoChanged"), groupID, {}, {}, changes});
}

// The type and the optional element are both checked, so a message marked as tips but carrying no
// element is skipped rather than dereferenced.
QList<SdkGroupTipsElem> GroupRecorder::tips() const {
    QList<SdkGroupTipsElem> out;
    for (const auto& m : received)
        if (m.elemType == SDK_ELEM_TYPE_GROUP_TIPS && m.groupTipsElem) out.append(*m.groupTipsElem);
    return out;
}

// Scans to the end instead of stopping at the first match: the list is in arrival order, so the
// last match is the newest state. Gives nullopt when no event since the last clear() mentioned the
// conversation.
std::optional<SdkConversation> GroupRecorder::lastSeen(const QString& conversationID) const {
    std::optional<SdkConversation> found;
    for (const auto& c : conversations)
        if (c.conversationID == conversationID) found = c;
    return found;
}

void GroupRecorder::clear() {
    received.clear();
    conversations.clear();
    events.clear();
}

// The order matters. rec is declared after sdk, so default destruction would free the recorder
// first; unregistering it and resetting sdk here ends the SDK while its listener still exists.
GroupClient::~GroupClient() {
    if (sdk) {
        sdk->base().removeConnectionListener(rec.get());
        sdk->base().removeGroupListener(rec.get());
        sdk->conversations().removeConversationListener(rec.get());
        sdk->messages().removeAdvancedMsgListener(rec.get());
    }
    sdk.reset();
}

void GroupFixture::SetUp() {
    clearLocalChatStores();
    core_ = openTestCore(kAppID, QByteArrayLiteral("group-test-secret-0123456789"));
    // A fatal failure leaves SetUp at once, before addUser dereferences core_.
    ASSERT_TRUE(core_);
    for (const auto& [id, nick] : {std::pair{"alice", "Alice"}, {"bob", "Bob"}, {"carol", "Carol"}, {"dave", "Dave"}})
        addUser(QString::fromLatin1(id), QString::fromLatin1(nick));
}

// Clients have to be gone by now. Those local to a test body are; a fixture that keeps them as
// members resets them before calling this.
void GroupFixture::TearDown() {
    drainEvents();
    core_.reset();
    drainEvents();
}

void GroupFixture::addUser(const QString& userID, const QString& nickName) {
    ASSERT_TRUE(devserver::UserStore(*core_).upsert(
        {userID, nickName, QStringLiteral("http://127.0.0.1/face/") + userID, {}, 0, {}}));
}

std::unique_ptr<GroupClient> GroupFixture::signIn(const QString& userID) {
    auto c = std::make_unique<GroupClient>();
    c->userID = userID;
    // The transport factory captures this plain pointer, not ownership, so it must not run once
    // core_ has been reset.
    devserver::ChatCore* core = core_.get();
    c->sdk = std::make_unique<ChatSdk>(
        [core]() -> std::unique_ptr<SdkTransport> { return std::make_unique<devserver::InProcessTransport>(*core); });
    c->rec = std::make_unique<GroupRecorder>();
    // Failures here use EXPECT because ASSERT returns without a value, which a function returning
    // a client can't do.
    const SdkCode init = run(c->sdk->base().initSdk(kAppID, SDK_LOG_NONE, c->rec.get()));
    EXPECT_EQ(init.code, 0);
    // Registered before login, so whatever the login itself delivers is recorded too.
    c->sdk->conversations().addConversationListener(c->rec.get());
    c->sdk->messages().addAdvancedMsgListener(c->rec.get());
    c->sdk->base().addGroupListener(c->rec.get());
    const SdkCode login = run(c->sdk->base().login(userID, core_->issueUserSig(userID, 86400)));
    EXPECT_EQ(login.code, 0) << login.desc.toStdString();
    drainEvents();
    return c;
}

SdkResult<QString> GroupFixture::createGroup(GroupClient& owner, const QString& groupID, const QString& name,
                                             const QStringList& members) {
    SdkCreateGroupInfo info;
    info.groupID = groupID;
    info.groupName = name;
    QList<SdkCreateGroupMemberInfo> list;
    // Everyone listed joins with the ordinary role; administrators are made afterwards with
    // setGroupMemberRole.
    for (const auto& id : members) list.append({id, SDK_GROUP_MEMBER_ROLE_MEMBER});
    auto r = run(owner.groups().createGroup(info, list));
    drainEvents();
    return r;
}

SdkResult<SdkMessage> GroupFixture::sendToGroup(GroupClient& from, const QString& groupID, const QString& text) {
    const auto created = run(from.sdk->messages().createTextMessage(text));
    EXPECT_TRUE(created.hasData());
    auto r = run(from.sdk->messages().sendMessage(*created.data, {}, groupID));
    drainEvents();
    return r;
}

SdkResult<QList<SdkMessage>> GroupFixture::history(GroupClient& viewer, const QString& groupID, int count) {
    return run(viewer.sdk->messages().getHistoryMessageList(count, SDK_GET_CLOUD_OLDER_MSG, {}, groupID));
}

}  // namespace velora::test
