/*
 * Builds group tips messages, stores them, and later pushes them to users together with queued
 * group events. A caller passes the element from tipsElem to addTips inside its transaction;
 * addTips writes the message, updates the recipients' conversations and queues the result. After
 * the commit the caller runs send, which reads both queues without clearing them, so a second call
 * would send everything again.
 */
#include "devserver/core/group_notice.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/group_store.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QUuid>

namespace velora::devserver {

// Member details and the count are read from the store during this call, so changes that the tips
// should show have to be saved before it.
QJsonObject GroupNotice::tipsElem(int type, const QString& groupID, const QString& operatorID,
                                  const QStringList& members, const QJsonArray& groupChanges,
                                  const QJsonArray& memberChanges) const {
    GroupStore groups(*core_);
    QJsonArray memberList;
    for (const auto& id : members) memberList.append(groups.memberInfoJson(groupID, id));
    return QJsonObject{{QStringLiteral("type"), type},
                       {QStringLiteral("groupID"), groupID},
                       {QStringLiteral("opMember"), groups.memberInfoJson(groupID, operatorID)},
                       {QStringLiteral("memberList"), memberList},
                       {QStringLiteral("groupChangeInfoList"), groupChanges},
                       {QStringLiteral("memberChangeInfoList"), memberChanges},
                       {QStringLiteral("memberCount"), groups.memberCount(groupID)}};
}

// The entry joins the queue only as the last step, so a false return leaves nothing for send to
// push. Rows written before the failure are left for the caller's rollback.
bool GroupNotice::addTips(const QString& groupID, const QString& operatorID, const QJsonObject& tipsElem,
                          const QStringList& recipients) {
    Tips tips;
    StoredMessage& m = tips.message;
    m.msgID = QStringLiteral("tips-") + QUuid::createUuid().toString(QUuid::WithoutBraces);
    m.thread = MessageStore::groupThread(groupID);
    m.sender = operatorID;
    m.groupID = groupID;
    m.timestamp = Clock::instance().nowSecs();
    m.elemType = SDK_ELEM_TYPE_GROUP_TIPS;
    m.elements = QJsonObject{{QStringLiteral("groupTipsElem"), tipsElem}};
    m.status = SDK_MSG_STATUS_SEND_SUCC;
    // An operator without a profile doesn't stop the message; it is stored without a nickname and
    // avatar from here.
    if (const auto profile = UserStore(*core_).find(operatorID)) {
        m.senderNickName = profile->nickName;
        m.senderFaceUrl = profile->faceUrl;
    }
    if (!MessageStore(*core_).insert(m)) return false;
    ConversationStore conversations(*core_);
    for (const auto& owner : recipients) {
        const auto change = conversations.onMessage(owner, SDK_CONV_GROUP, groupID, m.msgID, m.timestamp, operatorID);
        // A recipient whose conversation didn't change counts as a failure, so the message is
        // never committed for only some of the recipients.
        if (change == ConversationChange::None) return false;
        tips.changes.insert(owner, change);
    }
    // Other areas keep what they track per stored message (the operator counts as the sender).
    QStringList participants = recipients;
    // Only the hooks see the extended list. An operator missing from recipients still gets no
    // onRecvNewMessage from send.
    if (!participants.contains(operatorID)) participants.append(operatorID);
    for (const auto& fn : core_->hooks().messageStored)
        if (!fn(m, participants)) return false;
    tips.recipients = recipients;
    tips_.append(std::move(tips));
    return true;
}

void GroupNotice::addEvent(const QStringList& users, const QString& event, const QJsonObject& data) {
    events_.append(Event{users, event, data});
}

void GroupNotice::send() const {
    ChatCore& core = *core_;
    for (const auto& e : events_)
        for (const auto& user : e.users) core.sendEvent(user, e.name, e.data);
    MessageStore messages(core);
    ConversationStore conversations(core);
    for (const auto& t : tips_) {
        const QString conversationID = ConversationStore::idFor(SDK_CONV_GROUP, t.message.groupID);
        // The JSON is built anew for each owner because toJson takes the viewer into account.
        for (const auto& owner : t.recipients)
            core.sendEvent(owner, QStringLiteral("onRecvNewMessage"),
                           QJsonObject{{QStringLiteral("message"), messages.toJson(t.message, owner)}});
        // These follow the loop above, so each recipient is sent the message before any
        // conversation event about it.
        for (auto it = t.changes.begin(); it != t.changes.end(); ++it)
            conversations.notify(it.key(), {conversationID}, it.value());
    }
}

QJsonObject GroupNotice::change(int type, const QString& key, const QString& value, bool boolValue) {
    return QJsonObject{{QStringLiteral("type"), type},
                       {QStringLiteral("key"), key},
                       {QStringLiteral("value"), value},
                       {QStringLiteral("boolValue"), boolValue},
                       {QStringLiteral("intValue"), 0}};
}

}  // namespace velora::devserver
