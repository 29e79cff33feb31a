#pragma once

#include "domain/chat/chat_message.h"
#include "domain/conversation/conversation.h"
#include "platform/chat_sdk/sdk_conversation.h"
#include "platform/chat_sdk/sdk_group_tips.h"
#include "platform/chat_sdk/sdk_message.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace velora {

// The state holders of the main window that the IM core feeds with SDK
// events. Each feature registers its implementation at start-up
// (ImStateHolders::registered()); until one is registered its calls are
// logged and do nothing.

// The conversation list.
class ImConversationList {
public:
    virtual ~ImConversationList() = default;
    virtual QCoro::Task<> loadConversations(bool force) = 0;
    // Upserts, re-sorts and recomputes the unread total (no badge update).
    virtual void addConversations(const QList<SdkConversation>& conversations) = 0;
    // Recomputes the unread total and sends it to the dock badge.
    virtual void updateUnreadCount() = 0;
    virtual void markLocalAt(const QString& conversationID) = 0;
    virtual void updateUserRemark(const QString& userID, const QString& remark) = 0;
    // The conversation as the list holds it; none when it is not listed.
    virtual std::optional<Conversation> listed(const QString& /*conversationID*/) const { return std::nullopt; }
};

// What a held message changes to; an absent value leaves the field alone.
struct ImMessageStatusUpdate {
    std::optional<int> status{};
    std::optional<int> localCustomInt{};
    std::optional<QString> trueId{};
    std::optional<ChatMessage> newMsg{};
    std::optional<QString> revokerID{};
    std::optional<QString> revokerNickname{};
};

// The per-conversation chat states and the conversation open in the chat
// pane. Every call names the conversation; a conversation without a chat
// state answers at once (false, nothing, the message unchanged) and gets none:
// a new one would not be loaded and would ignore the call.
class ImChatStates {
public:
    virtual ~ImChatStates() = default;
    // The id of the conversation open in the chat pane; empty when none.
    virtual QString currentConversationID() const = 0;
    virtual bool addMessage(const QString& conversationID, const SdkMessage& message, bool isMarkAsRead) = 0;
    // Adds an already built message.
    virtual bool addParsedMessage(const QString& conversationID, const ChatMessage& message) = 0;
    virtual QCoro::Task<> syncNewMessages(const QString& conversationID) = 0;
    // The link to the service was lost while the conversation was open.
    virtual void linkLost(const QString& conversationID) = 0;
    // Whether the chat lists the message or may list it soon (a page of
    // history that may hold it is on its way): a change of it concerns the chat.
    virtual bool followsMessage(const QString& conversationID, const QString& msgID) const = 0;
    virtual ChatMessage fixPlaceholderMessageStatus(const QString& conversationID, const ChatMessage& message) = 0;
    virtual void clearUploadProgress(const QString& conversationID, const QString& msgID) = 0;
    virtual void updateMessageStatus(const QString& conversationID, const QString& msgID,
                                     const ImMessageStatusUpdate& update) = 0;
    virtual void updateMessageReadCounts(const QString& conversationID, const QString& msgID, bool isPeerRead,
                                         int readCount, int unreadCount) = 0;
};

// The contact list.
class ImContactList {
public:
    virtual ~ImContactList() = default;
    virtual QCoro::Task<> refresh() = 0;
};

// The friend requests.
class ImFriendRequests {
public:
    virtual ~ImFriendRequests() = default;
    virtual QCoro::Task<> refresh() = 0;
};

// The joined-group list.
class ImGroupList {
public:
    virtual ~ImGroupList() = default;
    virtual QStringList joinedGroupIDs() const = 0;
    virtual QCoro::Task<> loadGroups(bool force) = 0;
    virtual void updateGroupFromGroupInfo(const QString& groupID, const QList<SdkGroupChangeInfo>& changes) = 0;
    virtual void removeGroup(const QString& groupID) = 0;
};

// The group details, one per bare group id.
class ImGroupDetails {
public:
    virtual ~ImGroupDetails() = default;
    virtual void updateGroupFromGroupInfo(const QString& groupID, const QList<SdkGroupChangeInfo>& changes) = 0;
    virtual QCoro::Task<> loadGroupInfo(const QString& groupID) = 0;
    virtual void onGroupDismissed(const QString& groupID) = 0;
};

// The group member lists, one per bare group id, and the live ones together.
class ImGroupMembers {
public:
    virtual ~ImGroupMembers() = default;
    virtual QCoro::Task<> loadMembers(const QString& groupID, bool refresh) = 0;
    virtual void updateMemberRole(const QString& groupID, const QString& userID, bool isAdministrator) = 0;
    virtual void updateOwnerTransfer(const QString& groupID, const QString& newOwnerID) = 0;
    virtual void updateUserRemarkInAllGroups(const QString& userID, const QString& remark) = 0;
};

// The registered implementations. The accessors give a logging stand-in for
// whatever is not registered.
struct ImStateHolders {
    std::shared_ptr<ImConversationList> conversationList;
    std::shared_ptr<ImChatStates> chatStates;
    std::shared_ptr<ImContactList> contactList;
    std::shared_ptr<ImFriendRequests> friendRequests;
    std::shared_ptr<ImGroupList> groupList;
    std::shared_ptr<ImGroupDetails> groupDetails;
    std::shared_ptr<ImGroupMembers> groupMembers;

    static ImStateHolders& registered();

    static ImConversationList& conversations();
    static ImChatStates& chats();
    static ImContactList& contacts();
    static ImFriendRequests& requests();
    static ImGroupList& groups();
    static ImGroupDetails& details();
    static ImGroupMembers& members();
};

}  // namespace velora
