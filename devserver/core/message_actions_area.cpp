// The message actions area: receipts, revoke, modify, delete, forward and
// merge, drafts, @ info, search and voice. Registers the operations of its
// files and the hooks that keep its tables in step with sent messages.
#include "devserver/core/chat_core.h"
#include "devserver/core/conversation_store.h"
#include "devserver/core/core_areas.h"
#include "devserver/core/forward_store.h"
#include "devserver/core/message_access.h"
#include "devserver/core/message_actions.h"
#include "devserver/core/message_change_store.h"
#include "devserver/core/message_search.h"
#include "devserver/core/receipt_store.h"
#include "devserver/core/revoke_store.h"
#include "devserver/core/sql.h"
#include "devserver/core/voice_store.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QJsonArray>

namespace velora::devserver {

namespace actions {
OpResult serviceError() { return OpResult::fail(SDK_ERR_FAILED, QStringLiteral("service error")); }

OpResult messageNotFound() { return OpResult::fail(SDK_ERR_MESSAGE_NOT_FOUND, QStringLiteral("message not found")); }

void notifyLastMessageChanged(ChatCore& core, const StoredMessage& m, const QStringList& owners) {
    ConversationStore conversations(core);
    for (const auto& owner : owners) {
        const QString id = MessageAccess::conversationOf(owner, m);
        const auto row = conversations.find(owner, id);
        if (row && row->visible && row->lastMsgID == m.msgID)
            conversations.notify(owner, {id}, ConversationChange::Changed);
    }
}
QStringList othersThan(QStringList users, const QString& user) {
    users.removeAll(user);
    return users;
}
}  // namespace actions

namespace {
// A text message to a group that names a member or everybody adds
// {seq, atType} to that member's conversation.
bool addAtInfo(ChatCore& core, const StoredMessage& m, const QStringList& participants) {
    if (m.groupID.isEmpty() || m.elemType != SDK_ELEM_TYPE_TEXT || m.atUsers.isEmpty()) return true;
    const bool all = m.atUsers.contains(QLatin1String(SDK_AT_ALL_MARKER));
    ConversationStore conversations(core);
    const QString id = ConversationStore::idFor(SDK_CONV_GROUP, m.groupID);
    for (const auto& owner : participants) {
        if (owner == m.sender) continue;
        const bool me = m.atUsers.contains(owner);
        if (!me && !all) continue;
        auto row = conversations.find(owner, id);
        if (!row) continue;
        row->atInfo.append(QJsonObject{{QStringLiteral("seq"), m.seq},
                                       {QStringLiteral("atType"), me && all ? SDK_AT_ALL_AT_ME
                                                                  : me      ? SDK_AT_ME
                                                                            : SDK_AT_ALL}});
        if (!conversations.save(*row)) return false;
    }
    return true;
}

bool onStored(ChatCore& core, const StoredMessage& m, const QStringList& participants) {
    if (!MessageSearchIndex(core).add(m) || !ForwardStore(core).consume(m.sender, m.msgID)) return false;
    if (m.needReadReceipt && !m.groupID.isEmpty()) {
        QStringList members = participants;
        members.removeAll(m.sender);
        if (!ReceiptStore(core).setMembers(m.msgID, members)) return false;
    }
    return addAtInfo(core, m, participants);
}

// Revoked messages name their revoker; everybody but the sender sees them
// without content.
void decorateRevoked(ChatCore& core, const QString& viewer, QJsonObject& o) {
    if (o.value(QLatin1String("status")).toInt() != SDK_MSG_STATUS_LOCAL_REVOKED) return;
    if (const auto revoker = RevokeStore(core).revoker(o.value(QLatin1String("msgID")).toString()))
        o.insert(QStringLiteral("revokerInfo"), *revoker);
    if (o.value(QLatin1String("sender")).toString() == viewer) return;
    for (const char* key : {"textElem", "customElem", "imageElem", "soundElem", "videoElem", "fileElem", "locationElem",
                            "faceElem", "mergerElem", "offlinePushInfo"})
        o.remove(QLatin1String(key));
    o.insert(QStringLiteral("cloudCustomData"), QString());
    o.insert(QStringLiteral("groupAtUserList"), QJsonArray());
}

// Tells a session signed in again of each message changed for its user
// after `since`, once, as the message stands now: revoked, or with its
// content. Messages the user no longer sees are left out.
void replayChanges(ChatCore& core, quint64 linkId, const QString& userID, qint64 since) {
    MessageAccess access(core);
    RevokeStore revokes(core);
    for (const MessageChangeStore::Change& change : MessageChangeStore(core).since(userID, since)) {
        const auto m = access.visible(userID, change.msgID);
        if (!m) continue;
        if (m->status == SDK_MSG_STATUS_LOCAL_REVOKED)
            core.sendEventToLink(linkId, QStringLiteral("onRecvMessageRevokedWithInfo"),
                                 revokedEvent(m->msgID, revokes.revoker(m->msgID).value_or(QJsonObject()), change.seq));
        else
            core.sendEventToLink(linkId, QStringLiteral("onRecvMessageModified"),
                                 modifiedEvent(core, *m, userID, change.seq));
    }
}

// The sender of a one-to-one message with a read receipt sees whether the
// peer read it.
void decoratePeerRead(ChatCore& core, const QString& viewer, QJsonObject& o) {
    if (!o.value(QLatin1String("needReadReceipt")).toBool() || !o.value(QLatin1String("groupID")).toString().isEmpty() ||
        o.value(QLatin1String("sender")).toString() != viewer)
        return;
    const QString peer = o.value(QLatin1String("userID")).toString();
    if (peer.isEmpty() || peer == viewer) return;
    o.insert(QStringLiteral("isPeerRead"), ReceiptStore(core).isRead(o.value(QLatin1String("msgID")).toString(), peer));
}
}  // namespace

bool registerMessageActionsArea(ChatCore& core) {
    if (!ReceiptStore::createTables(core) || !RevokeStore::createTables(core) || !ForwardStore::createTables(core) ||
        !MessageSearchIndex::createTables(core) || !VoiceStore::createTables(core) ||
        !MessageChangeStore::createTables(core))
        return false;
    // Searches read whole chats: keep up to 64 MiB of the database in memory
    // rather than reading it again from the file for every search.
    Sql::exec(core.database(), QStringLiteral("PRAGMA cache_size = -65536"));
    // The viewers of a group message are found by their conversation rows.
    if (!Sql::exec(core.database(), QStringLiteral("CREATE INDEX IF NOT EXISTS conversations_by_conv_id "
                                                   "ON conversations(conv_id)")))
        return false;
    addReceiptOps(core);
    addRevokeOps(core);
    addEditOps(core);
    addForwardOps(core);
    addSearchOps(core);
    addDraftOps(core);
    addVoiceOps(core);
    CoreHooks& hooks = core.hooks();
    hooks.messageStored.push_back(
        [&core](const StoredMessage& m, const QStringList& participants) { return onStored(core, m, participants); });
    hooks.messageDecorators.push_back([&core](const QString& viewer, QJsonObject& o) {
        decorateRevoked(core, viewer, o);
        decoratePeerRead(core, viewer, o);
    });
    hooks.preparedMessage = [&core](const QString& sender, const QString& msgID) {
        return ForwardStore(core).prepared(sender, msgID);
    };
    hooks.messageChangeHead = [](ChatCore& c) { return MessageChangeStore(c).head(); };
    hooks.replayMessageChanges = &replayChanges;
    return true;
}

}  // namespace velora::devserver
