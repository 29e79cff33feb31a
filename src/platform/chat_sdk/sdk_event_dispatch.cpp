// Fan-out of the chat service's event frames to the SDK's listeners.
#include "platform/chat_sdk/sdk_client.h"

#include "platform/chat_sdk/sdk_json_util.h"
#include "platform/chat_sdk/sdk_notify.h"
#include "platform/logging/log_util.h"

namespace velora {

namespace {
using J = SdkJson;

// The conversation events that carry a list share the key "conversationList", so
// dispatchConversationEvent parses once and picks the callback afterwards.
QList<SdkConversation> conversationsOf(const QJsonObject& data) {
    return J::list(data, "conversationList", &SdkConversation::fromJson);
}
}  // namespace

// Routes a frame by the prefix of its name, and the first match wins, so it reaches exactly one
// family handler. Two names need an exact test: "onNewConversation" does not begin with
// "onConversation", nor "onRecvNewMessage" with "onRecvMessage". Without those tests both would
// fall through to dispatchConnectionEvent and only be logged.
void SdkClient::dispatchEvent(const QString& name, const QJsonObject& data) {
    if (!loggedIn_) return;  // a late event of an ended session
    if (name.startsWith(QLatin1String("onConversation")) || name == QLatin1String("onNewConversation") ||
        name == QLatin1String("onSyncServerFinish"))
        dispatchConversationEvent(name, data);
    else if (name.startsWith(QLatin1String("onRecvMessage")) || name == QLatin1String("onRecvNewMessage"))
        dispatchMessageEvent(name, data);
    else if (name.startsWith(QLatin1String("onFriend")))
        dispatchFriendEvent(name, data);
    else if (name.startsWith(QLatin1String("onGroup")) || name.startsWith(QLatin1String("onMember")))
        dispatchGroupEvent(name, data);
    else
        dispatchConnectionEvent(name, data);
}

void SdkClient::dispatchConnectionEvent(const QString& name, const QJsonObject& data) {
    if (name == QLatin1String("onKickedOffline")) {
        // The session ends before the listeners hear of it. With the two calls swapped, endSession
        // would run after the callbacks and act on whatever state they had just set up. The
        // sig-expired branch keeps the same order with its own error code.
        endSession(SDK_ERR_NOT_LOGGED_IN, QStringLiteral("kicked offline"));
        sdkNotify(connectionListeners_, [](SdkConnectionListener* l) { l->onKickedOffline(); });
    } else if (name == QLatin1String("onUserSigExpired")) {
        endSession(SDK_ERR_USER_SIG_EXPIRED, QStringLiteral("user sig expired"));
        sdkNotify(connectionListeners_, [](SdkConnectionListener* l) { l->onUserSigExpired(); });
    } else if (name == QLatin1String("onSelfInfoUpdated")) {
        const SdkUserFullInfo info = SdkUserFullInfo::fromJson(J::object(data, "userFullInfo"));
        // The client takes over the new id, nickname and face URL first, so a listener that turns
        // back to the client does not run ahead of this update.
        noteSelf(info.userID, info.nickName, info.faceUrl);
        sdkNotify(connectionListeners_, [&info](SdkConnectionListener* l) { l->onSelfInfoUpdated(info); });
    } else if (name == QLatin1String("onUserStatusChanged")) {
        const auto list = J::list(data, "statusList", &SdkUserStatus::fromJson);
        // The lambda holds a reference to a local list, so sdkNotify has to finish its calls
        // before this function returns. The same holds for the other captures by reference in
        // these handlers.
        sdkNotify(connectionListeners_, [&list](SdkConnectionListener* l) { l->onUserStatusChanged(list); });
    } else {
        // Only names outside the other families get here. An unknown name inside a family, say
        // "onGroupCreated", goes to that family's handler, matches no branch there and is dropped
        // without a log line.
        Log::d(QStringLiteral("SDK 忽略事件: ") + name);
    }
}

void SdkClient::dispatchConversationEvent(const QString& name, const QJsonObject& data) {
    if (name == QLatin1String("onSyncServerFinish")) {
        const std::optional<qint64> serverTime = J::optInteger(data, "serverTime");
        // Only a positive time is kept: 1700000000 is stored, while 0, a negative number or a
        // missing field resets syncServerTime_ to empty, even if an earlier sync had set it. The
        // value is in place before the listeners run.
        syncServerTime_ = serverTime && *serverTime > 0 ? serverTime : std::nullopt;
        sdkNotify(conversationListeners_, [](SdkConversationListener* l) { l->onSyncServerFinish(); });
        return;
    }
    QList<SdkConversation> list = conversationsOf(data);
    // applyLocal works on the parsed list before it is handed out, so the listeners share one list
    // that has already been through it. It also runs for a conversation event that has no callback
    // below.
    applyLocal(list);
    if (name == QLatin1String("onNewConversation"))
        sdkNotify(conversationListeners_, [&list](SdkConversationListener* l) { l->onNewConversation(list); });
    else if (name == QLatin1String("onConversationChanged"))
        sdkNotify(conversationListeners_, [&list](SdkConversationListener* l) { l->onConversationChanged(list); });
}

void SdkClient::dispatchMessageEvent(const QString& name, const QJsonObject& data) {
    // Modified and revoked messages are reported to noteChange with the raw frame, before parsing
    // and before a listener runs. New messages and read receipts skip this step.
    if (name == QLatin1String("onRecvMessageModified") || name == QLatin1String("onRecvMessageRevokedWithInfo") ||
        name == QLatin1String("onRecvMessageRevoked"))
        noteChange(data);
    // New and modified messages have the same "message" payload and both pass through applyLocal;
    // only the callback differs.
    if (name == QLatin1String("onRecvNewMessage") || name == QLatin1String("onRecvMessageModified")) {
        SdkMessage m = SdkMessage::fromJson(J::object(data, "message"));
        applyLocal(m);
        if (name == QLatin1String("onRecvNewMessage"))
            sdkNotify(messageListeners_, [&m](SdkAdvancedMsgListener* l) { l->onRecvNewMessage(m); });
        else
            sdkNotify(messageListeners_, [&m](SdkAdvancedMsgListener* l) { l->onRecvMessageModified(m); });
    } else if (name == QLatin1String("onRecvMessageReadReceipts")) {
        const auto list = J::list(data, "receiptList", &SdkMessageReceipt::fromJson);
        sdkNotify(messageListeners_, [&list](SdkAdvancedMsgListener* l) { l->onRecvMessageReadReceipts(list); });
    } else if (name == QLatin1String("onRecvMessageRevoked")) {
        // The two revoke events are separate branches compared by full name, so one frame fires
        // one callback. This form passes the message id alone, the other adds the operator and the
        // reason.
        const QString id = J::str(data, "msgID");
        sdkNotify(messageListeners_, [&id](SdkAdvancedMsgListener* l) { l->onRecvMessageRevoked(id); });
    } else if (name == QLatin1String("onRecvMessageRevokedWithInfo")) {
        const QString id = J::str(data, "msgID");
        const SdkUserFullInfo op = SdkUserFullInfo::fromJson(J::object(data, "operateUser"));
        const QString reason = J::str(data, "reason");
        sdkNotify(messageListeners_,
                  [&](SdkAdvancedMsgListener* l) { l->onRecvMessageRevokedWithInfo(id, op, reason); });
    }
}

// Added and changed entries arrive as full objects, while deletions carry only user ids. A
// listener must therefore find a removed entry by its id in its own data.
void SdkClient::dispatchFriendEvent(const QString& name, const QJsonObject& data) {
    if (name == QLatin1String("onFriendApplicationListAdded")) {
        const auto list = J::list(data, "applicationList", &SdkFriendApplication::fromJson);
        sdkNotify(friendListeners_, [&list](SdkFriendshipListener* l) { l->onFriendApplicationListAdded(list); });
    } else if (name == QLatin1String("onFriendApplicationListDeleted")) {
        const QStringList ids = J::strings(data, "userIDList");
        sdkNotify(friendListeners_, [&ids](SdkFriendshipListener* l) { l->onFriendApplicationListDeleted(ids); });
    } else if (name == QLatin1String("onFriendListAdded")) {
        const auto list = J::list(data, "friendInfoList", &SdkFriendInfo::fromJson);
        sdkNotify(friendListeners_, [&list](SdkFriendshipListener* l) { l->onFriendListAdded(list); });
    } else if (name == QLatin1String("onFriendListDeleted")) {
        const QStringList ids = J::strings(data, "userIDList");
        sdkNotify(friendListeners_, [&ids](SdkFriendshipListener* l) { l->onFriendListDeleted(ids); });
    } else if (name == QLatin1String("onFriendInfoChanged")) {
        const auto list = J::list(data, "friendInfoList", &SdkFriendInfo::fromJson);
        sdkNotify(friendListeners_, [&list](SdkFriendshipListener* l) { l->onFriendInfoChanged(list); });
    }
}

void SdkClient::dispatchGroupEvent(const QString& name, const QJsonObject& data) {
    // The group id and the operator are read up front because several branches need them.
    // onGroupInfoChanged passes on the group id but not the operator.
    const QString groupID = J::str(data, "groupID");
    const SdkGroupMemberInfo op = SdkGroupMemberInfo::fromJson(J::object(data, "opUser"));
    if (name == QLatin1String("onGroupDismissed")) {
        sdkNotify(groupListeners_, [&](SdkGroupListener* l) { l->onGroupDismissed(groupID, op); });
    } else if (name == QLatin1String("onMemberInvited") || name == QLatin1String("onMemberKicked")) {
        // Invited and kicked frames have the same member list, so it is parsed once and the name
        // is tested again to choose the callback.
        const auto members = J::list(data, "memberList", &SdkGroupMemberInfo::fromJson);
        if (name == QLatin1String("onMemberInvited"))
            sdkNotify(groupListeners_, [&](SdkGroupListener* l) { l->onMemberInvited(groupID, op, members); });
        else
            sdkNotify(groupListeners_, [&](SdkGroupListener* l) { l->onMemberKicked(groupID, op, members); });
    } else if (name == QLatin1String("onGroupInfoChanged")) {
        const auto changes = J::list(data, "changeInfoList", &SdkGroupChangeInfo::fromJson);
        sdkNotify(groupListeners_, [&](SdkGroupListener* l) { l->onGroupInfoChanged(groupID, changes); });
    }
}

}  // namespace velora
