/*
 * Answers questions about two users and pushes a short-lived text message to one of them. Stores
 * are created per call around the given ChatCore, so no state is kept between calls. The message
 * is filled in by hand and sent as an event; MessageStore only supplies its thread name and JSON
 * form.
 */
#include "devserver/core/friend_service.h"

#include "devserver/core/blacklist_store.h"
#include "devserver/core/chat_core.h"
#include "devserver/core/friend_application_store.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/message_store.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QUuid>

namespace velora::devserver {

bool hasPendingApplication(ChatCore& core, const QString& from, const QString& to) {
    return FriendApplicationStore(core).find(from, to).has_value();
}

std::optional<QString> remarkGivenTo(ChatCore& core, const QString& owner, const QString& other) {
    const auto row = FriendStore(core).find(owner, other);
    if (!row) return std::nullopt;
    // A listed user without a remark gives an empty string, not nullopt.
    return row->remark;
}

bool deliverOnlineShadowMessage(ChatCore& core, const QString& from, const QString& to, const QString& text,
                                const ShadowPush& push) {
    // The argument order of blocks matters: the receiver is the one who blocks. Sending to oneself
    // is refused too.
    if (from == to || !core.isOnline(to) || BlacklistStore(core).blocks(to, from)) return false;
    const auto sender = UserStore(core).find(from);
    if (!sender) return false;
    StoredMessage m;
    m.msgID = QUuid::createUuid().toString(QUuid::WithoutBraces);
    m.thread = MessageStore::c2cThread(from, to);
    m.sender = from;
    m.receiver = to;
    m.timestamp = Clock::instance().nowSecs();
    m.elemType = SDK_ELEM_TYPE_TEXT;
    m.elements = QJsonObject{{QStringLiteral("textElem"), QJsonObject{{QStringLiteral("text"), text}}}};
    m.offlinePushInfo = QJsonObject{{QStringLiteral("title"), push.title},
                                    {QStringLiteral("desc"), push.desc},
                                    {QStringLiteral("ext"), push.ext}};
    m.status = SDK_MSG_STATUS_SEND_SUCC;
    // Marks the message as one for the live session, since no row is written for it.
    m.onlineUserOnly = true;
    m.senderNickName = sender->nickName;
    m.senderFaceUrl = sender->faceUrl;
    core.sendEvent(to, QStringLiteral("onRecvNewMessage"),
                   QJsonObject{{QStringLiteral("message"), MessageStore(core).toJson(m, to)}});
    return true;
}

}  // namespace velora::devserver
