#pragma once

#include "platform/chat_sdk/sdk_conversation.h"
#include "platform/chat_sdk/sdk_friend.h"
#include "platform/chat_sdk/sdk_group_tips.h"
#include "platform/chat_sdk/sdk_message.h"
#include "platform/chat_sdk/sdk_receipt.h"
#include "platform/chat_sdk/sdk_user.h"

#include <QList>
#include <QString>
#include <QStringList>

namespace velora {

// Listener interfaces of the chat SDK. Every callback runs on the UI thread,
// from the event loop, never inside a call into the SDK. A listener must be
// removed before it is destroyed.

// Connection life, given to initialisation.
class SdkConnectionListener {
public:
    virtual ~SdkConnectionListener() = default;
    virtual void onConnecting() {}
    virtual void onConnectSuccess() {}
    virtual void onConnectFailed(int /*code*/, const QString& /*error*/) {}
    virtual void onKickedOffline() {}
    virtual void onUserSigExpired() {}
    virtual void onSelfInfoUpdated(const SdkUserFullInfo& /*info*/) {}
    virtual void onUserStatusChanged(const QList<SdkUserStatus>& /*statuses*/) {}
};

class SdkConversationListener {
public:
    virtual ~SdkConversationListener() = default;
    virtual void onSyncServerFinish() {}
    virtual void onNewConversation(const QList<SdkConversation>& /*conversations*/) {}
    virtual void onConversationChanged(const QList<SdkConversation>& /*conversations*/) {}
};

class SdkAdvancedMsgListener {
public:
    virtual ~SdkAdvancedMsgListener() = default;
    virtual void onRecvNewMessage(const SdkMessage& /*message*/) {}
    virtual void onRecvMessageModified(const SdkMessage& /*message*/) {}
    virtual void onRecvMessageReadReceipts(const QList<SdkMessageReceipt>& /*receipts*/) {}
    virtual void onRecvMessageRevoked(const QString& /*msgID*/) {}
    virtual void onRecvMessageRevokedWithInfo(const QString& /*msgID*/, const SdkUserFullInfo& /*operateUser*/,
                                              const QString& /*reason*/) {}
};

class SdkFriendshipListener {
public:
    virtual ~SdkFriendshipListener() = default;
    virtual void onFriendApplicationListAdded(const QList<SdkFriendApplication>& /*applications*/) {}
    virtual void onFriendApplicationListDeleted(const QStringList& /*userIDs*/) {}
    virtual void onFriendListAdded(const QList<SdkFriendInfo>& /*friends*/) {}
    virtual void onFriendListDeleted(const QStringList& /*userIDs*/) {}
    virtual void onFriendInfoChanged(const QList<SdkFriendInfo>& /*friends*/) {}
};

class SdkGroupListener {
public:
    virtual ~SdkGroupListener() = default;
    virtual void onGroupDismissed(const QString& /*groupID*/, const SdkGroupMemberInfo& /*opUser*/) {}
    virtual void onMemberInvited(const QString& /*groupID*/, const SdkGroupMemberInfo& /*opUser*/,
                                 const QList<SdkGroupMemberInfo>& /*members*/) {}
    virtual void onMemberKicked(const QString& /*groupID*/, const SdkGroupMemberInfo& /*opUser*/,
                                const QList<SdkGroupMemberInfo>& /*members*/) {}
    virtual void onGroupInfoChanged(const QString& /*groupID*/, const QList<SdkGroupChangeInfo>& /*changes*/) {}
};

}  // namespace velora
