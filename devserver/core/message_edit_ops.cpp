// Changing sent messages and a user's own view of them: modify (custom data
// of an own message), delete for oneself, look-up by id, and clearing a
// group's or a one-to-one chat's history for oneself.
#include "devserver/core/chat_core.h"
#include "devserver/core/conversation_store.h"
#include "devserver/core/message_access.h"
#include "devserver/core/message_actions.h"
#include "devserver/core/message_change_store.h"
#include "devserver/core/message_search.h"
#include "devserver/core/sql.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QJsonArray>
#include <QJsonDocument>

namespace velora::devserver {

namespace {
// Bounds one delete or look-up request.
constexpr int kMaxIDs = 1000;
// Counts bytes of UTF-8, not characters, for elements and cloud data together.
constexpr int kMaxContentBytes = 512 * 1024;

// Writes JSON without white space; modify() stores this very string, so its size check measures
// what goes into the database.
QString compact(const QJsonObject& o) { return QString::fromUtf8(QJsonDocument(o).toJson(QJsonDocument::Compact)); }

// Changes the data of an own custom message, and its cloud data if given. The arguments are
// checked first, then the caller's right to the message, then the size; after that the row, the
// search text and the change log are written in one transaction, and events go out through
// ctx.after.
OpResult modify(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QJsonObject wire = a.object("message", true);
    if (!a.ok()) return a.invalid();
    OpArgs w(wire);
    const QString msgID = w.text("msgID", 64, true);
    OpArgs e(w.object("customElem", true));
    const QString data = e.text("data", kMaxContentBytes);
    // Whether the field was sent is kept apart from its text: an absent cloudCustomData leaves the
    // stored value alone, an empty one clears it.
    const bool hasCloud = w.has("cloudCustomData");
    const QString cloud = w.text("cloudCustomData", kMaxContentBytes);
    // A missing customElem is an error of w, so w is answered before e, which would then be
    // reading an empty object.
    if (!w.ok()) return w.invalid();
    if (!e.ok()) return e.invalid();

    ChatCore& core = ctx.core;
    const QString user = ctx.userID;
    auto m = MessageAccess(core).visible(user, msgID);
    if (!m) return actions::messageNotFound();
    if (m->sender != user)
        return OpResult::fail(SDK_ERR_MESSAGE_NOT_ALLOWED, QStringLiteral("only the sender may change a message"));
    if (m->status == SDK_MSG_STATUS_LOCAL_REVOKED)
        return OpResult::fail(SDK_ERR_MESSAGE_NOT_ALLOWED, QStringLiteral("the message was revoked"));
    if (m->elemType != SDK_ELEM_TYPE_CUSTOM)
        return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: only custom data changes"));

    // Starts from the stored element and replaces data alone, so other fields such as desc and
    // extension survive the change.
    QJsonObject custom = m->elements.value(QLatin1String("customElem")).toObject();
    custom.insert(QStringLiteral("data"), data);
    m->elements.insert(QStringLiteral("customElem"), custom);
    if (hasCloud) m->cloudCustomData = cloud;
    const QString elements = compact(m->elements);
    // The limits on the single fields are not enough: 300 KiB of data and 300 KiB of cloud data
    // each pass, but make over 512 KiB together.
    if (elements.toUtf8().size() + m->cloudCustomData.toUtf8().size() > kMaxContentBytes)
        return OpResult::fail(SDK_ERR_CONTENT_TOO_LARGE, QStringLiteral("message too large"));
    // The caller is taken out of the list for record(), as the answer already carries the changed
    // message; the full list is still used below to refresh conversations that show it as their
    // last message.
    const QStringList viewers = MessageAccess(core).viewersOf(*m);
    QHash<QString, qint64> changes;
    SqlTransaction tx(core.database());
    // The chain stops at the first failure and commits last, so text, search index and change rows
    // take effect together or the caller gets an error and no event is queued.
    if (!tx.active() ||
        !Sql::exec(core.database(), QStringLiteral("UPDATE messages SET elements = ?, cloud_custom_data = ? WHERE msg_id = ?"),
                   {elements, m->cloudCustomData, msgID}) ||
        !MessageSearchIndex(core).setText(msgID, MessageSearchIndex::searchableText(m->elemType, m->elements)) ||
        !MessageChangeStore(core).record(msgID, actions::othersThan(viewers, user), changes) || !tx.commit())
        return actions::serviceError();

    const StoredMessage changed = *m;
    // Everything but core is captured by value, because the locals of modify() are gone once it
    // has returned.
    ctx.after([&core, changed, viewers, changes]() {
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            core.sendEvent(it.key(), QStringLiteral("onRecvMessageModified"), modifiedEvent(core, changed, it.key(), it.value()));
        actions::notifyLastMessageChanged(core, changed, viewers);
    });
    return OpResult::ok(MessageStore(core).toJson(changed, user));
}

}  // namespace

// Live events and the replay after a new sign-in both build their payload here, so a client sees
// one shape. The message is rendered for each viewer, since decorators may add or remove fields by
// viewer.
QJsonObject modifiedEvent(ChatCore& core, const StoredMessage& m, const QString& viewer, qint64 changeSeq) {
    return {{QStringLiteral("message"), MessageStore(core).toJson(m, viewer)}, {QStringLiteral("changeSeq"), changeSeq}};
}

namespace {
// The user's conversation of a deleted message shows the newest message
// still visible.
bool refreshLastMessage(ChatCore& core, const QString& owner, const StoredMessage& deleted, QStringList& changed) {
    ConversationStore conversations(core);
    auto row = conversations.find(owner, MessageAccess::conversationOf(owner, deleted));
    // Not a failure: without a row, or with another message shown as the last one, there is
    // nothing to refresh.
    if (!row || row->lastMsgID != deleted.msgID) return true;
    const auto floor = MessageAccess(core).floorFor(owner, deleted);
    // Without an anchor, going backwards with a count of 1, this yields the newest message. The
    // owner is passed as viewer so that messages hidden for him are passed over, which needs
    // hide() to have run before.
    const auto newest = MessageStore(core).history(row->thread(), floor.value_or(row->historyFloor), std::nullopt, true,
                                                   1, owner);
    if (newest.isEmpty()) {
        // lastTime keeps its old value when no message is left.
        row->lastMsgID.clear();
    } else {
        row->lastMsgID = newest.first().msgID;
        row->lastTime = newest.first().timestamp;
    }
    // A conversation that is not visible is still saved but not announced; one touched by several
    // deleted messages is listed once.
    if (row->visible && !changed.contains(row->conversationID)) changed << row->conversationID;
    return conversations.save(*row);
}

// Hides messages for the caller alone; the stored rows stay for the others. It is all or nothing:
// one id that is unknown or out of the caller's reach refuses the request before anything is
// written.
OpResult remove(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QStringList ids = a.texts("msgIDList", kMaxIDs, 64);
    if (!a.ok()) return a.invalid();
    ChatCore& core = ctx.core;
    const QString user = ctx.userID;
    MessageAccess access(core);
    MessageStore messages(core);
    QList<StoredMessage> found;
    for (const auto& id : ids) {
        const auto m = messages.find(id);
        const auto floor = m ? access.floorFor(user, *m) : std::nullopt;
        if (!floor) return actions::messageNotFound();
        // Below the history floor a message is gone for this user already.
        if (m->seq > *floor) found.append(*m);
    }
    QStringList changed;
    SqlTransaction tx(core.database());
    if (!tx.active()) return actions::serviceError();
    // All messages are hidden before the first refresh. With 8 and 9 deleted and 9 the last
    // message, the search for a successor then passes over 8 as well and lands on 7 at once.
    for (const auto& m : found)
        if (!access.hide(user, m.msgID)) return actions::serviceError();
    for (const auto& m : found)
        if (!refreshLastMessage(core, user, m, changed)) return actions::serviceError();
    if (!tx.commit()) return actions::serviceError();
    ctx.after([&core, user, changed]() { ConversationStore(core).notify(user, changed, ConversationChange::Changed); });
    return OpResult::ok();
}

// Answers in the order of the request and leaves out ids the caller cannot see, so the list may be
// shorter than the one asked for. Unlike remove(), one bad id does not fail the rest.
OpResult find(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QStringList ids = a.texts("msgIDList", kMaxIDs, 64);
    if (!a.ok()) return a.invalid();
    MessageAccess access(ctx.core);
    MessageStore messages(ctx.core);
    QJsonArray list;
    for (const auto& id : ids)
        if (const auto m = access.visible(ctx.userID, id)) list.append(messages.toJson(*m, ctx.userID));
    return OpResult::ok(list);
}

// Raises the caller's history floor of one conversation to its newest
// message: what came before is gone for the caller only, the peer keeps it.
OpResult clearHistory(OpContext& ctx, int convType, const QString& peer) {
    ChatCore& core = ctx.core;
    const QString user = ctx.userID;
    ConversationStore conversations(core);
    auto row = conversations.find(user, ConversationStore::idFor(convType, peer));
    if (!row) return OpResult::ok();  // nothing of this chat reached the user
    // With floor 10, readSeq 35 and a newest message 42, both become 42. If there is no newer
    // message, the floor and readSeq stay as they are.
    if (const auto newest = MessageStore(core).newest(row->thread(), row->historyFloor)) {
        row->historyFloor = newest->seq;
        // The maximum keeps the read position from moving backwards.
        row->readSeq = std::max(row->readSeq, newest->seq);
    }
    // These go even when the floor did not move, so that the row shows no message, unread count or
    // @ entry from before. The row itself stays.
    row->lastMsgID.clear();
    row->unread = 0;
    row->atInfo = QJsonArray();
    if (!conversations.save(*row)) return actions::serviceError();
    const QString id = row->conversationID;
    ctx.after([&core, user, id]() { ConversationStore(core).notify(user, {id}, ConversationChange::Changed); });
    return OpResult::ok();
}

OpResult clearGroupHistory(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString groupID = a.text("groupID", 64, true);
    if (!a.ok()) return a.invalid();
    return clearHistory(ctx, SDK_CONV_GROUP, groupID);
}

OpResult clearC2CHistory(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString userID = a.text("userID", 64, true);
    if (!a.ok()) return a.invalid();
    return clearHistory(ctx, SDK_CONV_C2C, userID);
}
}  // namespace

// The handlers are local to this file and are reached through these names, so renaming one breaks
// the clients that call it.
void addEditOps(ChatCore& core) {
    OpTable& ops = core.ops();
    ops.add(QStringLiteral("message.modify"), &modify);
    ops.add(QStringLiteral("message.delete"), &remove);
    ops.add(QStringLiteral("message.find"), &find);
    ops.add(QStringLiteral("message.clearGroupHistory"), &clearGroupHistory);
    ops.add(QStringLiteral("message.clearC2CHistory"), &clearC2CHistory);
}

}  // namespace velora::devserver
