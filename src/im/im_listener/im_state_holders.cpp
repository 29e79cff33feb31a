#include "im/im_listener/im_state_holders.h"

#include "platform/logging/log_util.h"

namespace velora {

namespace {

// QLatin1String reads the characters as Latin-1, so the names passed in stay plain ASCII.
void skipped(const char* what) { Log::d(QStringLiteral("状态持有者未注册，跳过: ") + QLatin1String(what)); }

// The coroutine keeps the pointer, not the characters, so pass a string literal. Awaiting the task
// is harmless: it logs and completes without suspending.
QCoro::Task<> skippedTask(const char* what) {
    skipped(what);
    co_return;
}

// listed() is not overridden, so the interface's own default answers that no conversation is
// listed.
class NoConversationList final : public ImConversationList {
public:
    QCoro::Task<> loadConversations(bool) override { return skippedTask("loadConversations"); }
    void addConversations(const QList<SdkConversation>&) override { skipped("addConversations"); }
    void updateUnreadCount() override { skipped("updateUnreadCount"); }
    void markLocalAt(const QString&) override { skipped("markLocalAt"); }
    void updateUserRemark(const QString&, const QString&) override { skipped("updateUserRemark"); }
};

// Stands in for chats when none are registered. The two add methods return false, so a caller can
// tell that the message was not taken, and the pure queries answer without logging.
class NoChatStates final : public ImChatStates {
public:
    QString currentConversationID() const override { return {}; }
    bool addMessage(const QString&, const SdkMessage&, bool) override {
        skipped("addMessage");
        return false;
    }
    bool addParsedMessage(const QString&, const ChatMessage&) override {
        skipped("addParsedMessage");
        return false;
    }
    QCoro::Task<> syncNewMessages(const QString&) override { return skippedTask("syncNewMessages"); }
    void linkLost(const QString&) override { skipped("linkLost"); }
    bool followsMessage(const QString&, const QString&) const override { return false; }
    // Hands the message back unchanged, so a caller can go on with the result as if no correction
    // had been needed.
    ChatMessage fixPlaceholderMessageStatus(const QString&, const ChatMessage& message) override { return message; }
    void clearUploadProgress(const QString&, const QString&) override { skipped("clearUploadProgress"); }
    void updateMessageStatus(const QString&, const QString&, const ImMessageStatusUpdate&) override {
        skipped("updateMessageStatus");
    }
    void updateMessageReadCounts(const QString&, const QString&, bool, int, int) override {
        skipped("updateMessageReadCounts");
    }
};

class NoContactList final : public ImContactList {
public:
    // The prefix tells this refresh apart in the log from that of the friend requests, whose
    // method has the same name.
    QCoro::Task<> refresh() override { return skippedTask("contacts.refresh"); }
};

class NoFriendRequests final : public ImFriendRequests {
public:
    QCoro::Task<> refresh() override { return skippedTask("friendRequests.refresh"); }
};

class NoGroupList final : public ImGroupList {
public:
    // With an empty list, a caller looping over the joined groups has nothing to do.
    QStringList joinedGroupIDs() const override { return {}; }
    QCoro::Task<> loadGroups(bool) override { return skippedTask("loadGroups"); }
    void updateGroupFromGroupInfo(const QString&, const QList<SdkGroupChangeInfo>&) override {
        skipped("groups.updateGroupFromGroupInfo");
    }
    void removeGroup(const QString&) override { skipped("removeGroup"); }
};

class NoGroupDetails final : public ImGroupDetails {
public:
    void updateGroupFromGroupInfo(const QString&, const QList<SdkGroupChangeInfo>&) override {
        // The group list has a method of the same name, hence the prefix here and in its log text.
        skipped("groupDetail.updateGroupFromGroupInfo");
    }
    QCoro::Task<> loadGroupInfo(const QString&) override { return skippedTask("loadGroupInfo"); }
    void onGroupDismissed(const QString&) override { skipped("groupDetail.onGroupDismissed"); }
};

class NoGroupMembers final : public ImGroupMembers {
public:
    QCoro::Task<> loadMembers(const QString&, bool) override { return skippedTask("loadMembers"); }
    void updateMemberRole(const QString&, const QString&, bool) override { skipped("updateMemberRole"); }
    void updateOwnerTransfer(const QString&, const QString&) override { skipped("updateOwnerTransfer"); }
    void updateUserRemarkInAllGroups(const QString&, const QString&) override {
        skipped("updateUserRemarkInAllGroups");
    }
};

template <typename T, typename Stand>
T& orStandIn(const std::shared_ptr<T>& registered) {
    static Stand standIn;
    if (registered) return *registered;
    return standIn;
}

}  // namespace

// Returns the one shared instance, built at first use. It is mutable on purpose: registering means
// assigning to its fields.
ImStateHolders& ImStateHolders::registered() {
    static ImStateHolders holders;
    return holders;
}

// The field is read at every call, so an implementation registered later is used from the next
// call on, without telling the callers.
ImConversationList& ImStateHolders::conversations() {
    return orStandIn<ImConversationList, NoConversationList>(registered().conversationList);
}
ImChatStates& ImStateHolders::chats() { return orStandIn<ImChatStates, NoChatStates>(registered().chatStates); }
ImContactList& ImStateHolders::contacts() { return orStandIn<ImContactList, NoContactList>(registered().contactList); }
ImFriendRequests& ImStateHolders::requests() {
    return orStandIn<ImFriendRequests, NoFriendRequests>(registered().friendRequests);
}
ImGroupList& ImStateHolders::groups() { return orStandIn<ImGroupList, NoGroupList>(registered().groupList); }
ImGroupDetails& ImStateHolders::details() {
    return orStandIn<ImGroupDetails, NoGroupDetails>(registered().groupDetails);
}
ImGroupMembers& ImStateHolders::members() {
    return orStandIn<ImGroupMembers, NoGroupMembers>(registered().groupMembers);
}

}  // namespace velora
