// The conversation list of a user: paging, one conversation, pin, delete,
// unread cleaning and the one-to-one receive option.
#include "devserver/core/chat_core.h"
#include "devserver/core/conversation_store.h"
#include "devserver/core/core_areas.h"
#include "devserver/core/message_store.h"
#include "devserver/core/sql.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <algorithm>

namespace velora::devserver {

namespace {
// Gives the same answer for a conversation with no row and for one hidden from the list, as
// visibleConversation returns nothing for both.
OpResult notFound() {
    return OpResult::fail(SDK_ERR_CONVERSATION_NOT_FOUND, QStringLiteral("conversation not found"));
}

// The visible conversation named by args["conversationID"].
std::optional<ConversationRow> visibleConversation(OpContext& ctx, OpArgs& a) {
    // Nothing comes back in two situations that callers must keep apart: a missing or malformed id
    // marks `a` as not ok, while an absent or hidden row leaves it ok. That is why each caller
    // tests ok() before it looks at the row.
    const QString id = a.text("conversationID", 200, true);
    if (!a.ok()) return std::nullopt;
    if (!ConversationStore::parseID(id)) {
        a.reject(QStringLiteral("conversationID is not a conversation id"));
        return std::nullopt;
    }
    auto row = ConversationStore(ctx.core).find(ctx.userID, id);
    if (!row || !row->visible) return std::nullopt;
    return row;
}

OpResult getList(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString cursor = a.text("nextSeq", 1024);
    const qint64 count = a.integer("count", -1000000, 1000000, 100);
    if (!a.ok()) return a.invalid();
    // A count of zero, below zero or above 100 gives a full page instead of a refusal: 250 becomes
    // 100, -5 becomes 100, 30 stays 30. The store relies on getting at least 1.
    const int pageSize = count <= 0 || count > 100 ? 100 : static_cast<int>(count);
    ConversationStore store(ctx.core);
    const auto page = store.page(ctx.userID, cursor, pageSize);
    if (!page) return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: nextSeq"));
    QJsonArray list;
    for (const auto& row : page->rows) list.append(store.toJson(row));
    return OpResult::ok(QJsonObject{{QStringLiteral("conversationList"), list},
                                    {QStringLiteral("nextSeq"), page->nextCursor},
                                    {QStringLiteral("isFinished"), page->finished}});
}

OpResult get(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const auto row = visibleConversation(ctx, a);
    if (!a.ok()) return a.invalid();
    if (!row) return notFound();
    return OpResult::ok(ConversationStore(ctx.core).toJson(*row));
}

OpResult pin(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    auto row = visibleConversation(ctx, a);
    const bool pinned = a.flag("isPinned");
    if (!a.ok()) return a.invalid();
    if (!row) return notFound();
    row->pinned = pinned;
    if (!ConversationStore(ctx.core).save(*row)) return OpResult::fail(SDK_ERR_FAILED, QStringLiteral("service error"));
    // The work runs after pin has returned, when `row` is gone, so it takes copies of the ids.
    // notify reads the row again and so sends what was stored.
    const QString owner = ctx.userID, id = row->conversationID;
    ChatCore& core = ctx.core;
    ctx.after([&core, owner, id]() { ConversationStore(core).notify(owner, {id}, ConversationChange::Changed); });
    return OpResult::ok();
}

// Hides the row rather than deleting it, because the row also carries the history floor, the read
// mark and the receive option, which must outlast the list entry.
OpResult remove(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    auto row = visibleConversation(ctx, a);
    if (!a.ok()) return a.invalid();
    if (!row) return notFound();
    // The list entry goes; its history stays hidden for this user until
    // newer messages bring the conversation back.
    if (const auto newest = MessageStore(ctx.core).newest(row->thread(), row->historyFloor))
        row->historyFloor = newest->seq;
    // The emptied lastMsgID matters to ConversationStore::onMessage: the next message then becomes
    // the last one whatever its time. recvOpt, readTime and readSeq are left alone on purpose of
    // the point above, so they still hold when the conversation comes back.
    row->visible = false;
    row->lastMsgID.clear();
    row->lastTime = 0;
    row->unread = 0;
    row->pinned = false;
    row->draftText.clear();
    row->draftTime = 0;
    row->atInfo = QJsonArray();
    if (!ConversationStore(ctx.core).save(*row)) return OpResult::fail(SDK_ERR_FAILED, QStringLiteral("service error"));
    return OpResult::ok();
}

// Moves a conversation's read mark up to `to`, never back; the count is then
// what came from others after it. A group's mark is a sequence; a one-to-one
// chat's is a time, then a sequence among the messages of that second (none:
// the whole second), as its history is ordered. Whether anything changed;
// nothing when the count could not be read.
std::optional<bool> markReadUpTo(ConversationRow& row, const MessageStore& messages, ThreadPosition to) {
    const bool group = row.type == SDK_CONV_GROUP;
    if (group) {
        if (to.seq <= row.readSeq) return false;
        row.readSeq = to.seq;
        // For a group the time only follows along and decides nothing. It may be 0 when the client
        // sent just a sequence, and the maximum keeps it from falling back.
        row.readTime = std::max(row.readTime, to.timestamp);
    } else {
        if (to.seq <= 0) {
            // The whole second: up to its last message.
            const QList<StoredMessage> last =
                messages.history(row.thread(), row.historyFloor, ThreadPosition{to.timestamp + 1, 0}, true, 1);
            // There is no message up to that second that this user can still see, so there is
            // nothing to mark.
            if (last.isEmpty()) return false;
            to.seq = last.first().seq;
        }
        // Time and sequence are compared as a pair. With the mark at (1000, 7), a position (1000,
        // 9) moves it, while (1000, 7) and (999, 12) do not.
        if (to.timestamp < row.readTime || (to.timestamp == row.readTime && to.seq <= row.readSeq)) return false;
        row.readTime = to.timestamp;
        row.readSeq = to.seq;
    }
    // The count is taken anew from the messages instead of being lowered, so those that arrived
    // after the position stay counted. When it fails, the row already holds the new mark, so the
    // caller must drop it unsaved.
    const auto unread = messages.countFromOthersAfter(row.thread(), row.historyFloor, row.owner,
                                                      ThreadPosition{row.readTime, row.readSeq}, group);
    if (!unread) return std::nullopt;
    row.unread = *unread;
    // Mentions after the mark stay unread.
    QJsonArray later;
    // With a group's mark now at 40, a mention at 38 goes and one at 45 stays. A one-to-one chat
    // always ends with an empty list.
    for (const auto& at : row.atInfo)
        if (group && at.toObject().value(QStringLiteral("seq")).toInteger() > row.readSeq) later.append(at);
    row.atInfo = later;
    return true;
}

// Covers three requests: no id cleans all visible conversations, an id alone cleans that one
// entirely, and an id with a position cleans it up to there. Only rows that really change are
// saved and announced.
OpResult cleanUnread(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString id = a.text("conversationID", 200);
    // The position read up to: a one-to-one chat's time (its sequence tells
    // the messages of one second apart), a group's sequence. Without one
    // (both 0) everything the conversation holds counts as read.
    const qint64 cleanTimestamp = a.integer("cleanTimestamp", 0, 9007199254740991LL, 0);
    const qint64 cleanSequence = a.integer("cleanSequence", 0, 9007199254740991LL, 0);
    if (!a.ok()) return a.invalid();
    const bool positioned = cleanTimestamp > 0 || cleanSequence > 0;
    // A position belongs to the messages of one conversation, so it cannot be applied to the whole
    // list.
    if (positioned && id.isEmpty()) {
        a.reject(QStringLiteral("a position needs a conversationID"));
        return a.invalid();
    }
    ConversationStore store(ctx.core);
    QList<ConversationRow> rows;
    if (id.isEmpty()) {
        rows = store.visible(ctx.userID);
    } else {
        // The id is optional for this operation but required by visibleConversation, so it is
        // passed on in arguments of its own. Errors about it are therefore found in `one`, not in
        // `a`.
        OpArgs one(QJsonObject{{QStringLiteral("conversationID"), id}});
        const auto row = visibleConversation(ctx, one);
        if (!one.ok()) return one.invalid();
        if (!row) return notFound();
        // A group is marked by its sequence, a one-to-one chat by its time.
        if (positioned && (row->type == SDK_CONV_GROUP ? cleanSequence <= 0 : cleanTimestamp <= 0)) {
            // A group sent with only a cleanTimestamp ends here, and so does a one-to-one chat
            // with only a cleanSequence.
            a.reject(QStringLiteral("the position lacks the field that marks this conversation"));
            return a.invalid();
        }
        rows.append(*row);
    }
    MessageStore messages(ctx.core);
    QStringList changed;
    SqlTransaction tx(ctx.core.database());
    for (auto row : rows) {
        if (positioned) {
            const auto moved = markReadUpTo(row, messages, ThreadPosition{cleanTimestamp, cleanSequence});
            if (!moved) return OpResult::fail(SDK_ERR_FAILED, QStringLiteral("service error"));
            if (!*moved) continue;
        } else {
            // Without a position the mark jumps to the newest message. Time and sequence each keep
            // the larger value, so (1000, 7) with a newest message (1005, 9) becomes (1005, 9),
            // and a conversation without messages keeps its mark.
            const auto newest = messages.newest(row.thread(), row.historyFloor);
            const qint64 readTime = newest ? std::max(row.readTime, newest->timestamp) : row.readTime;
            const qint64 readSeq = newest ? std::max(row.readSeq, newest->seq) : row.readSeq;
            // A conversation that is already fully read is passed over, which spares a write and
            // an event for each such row when the whole list is cleaned.
            if (row.unread == 0 && row.atInfo.isEmpty() && readTime == row.readTime && readSeq == row.readSeq)
                continue;
            row.unread = 0;
            row.atInfo = QJsonArray();
            row.readTime = readTime;
            row.readSeq = readSeq;
        }
        if (!store.save(row)) return OpResult::fail(SDK_ERR_FAILED, QStringLiteral("service error"));
        changed.append(row.conversationID);
    }
    if (!tx.commit()) return OpResult::fail(SDK_ERR_FAILED, QStringLiteral("service error"));
    const QString owner = ctx.userID;
    ChatCore& core = ctx.core;
    // `changed` may be empty here; notify then returns without sending.
    ctx.after([&core, owner, changed]() { ConversationStore(core).notify(owner, changed, ConversationChange::Changed); });
    return OpResult::ok();
}

// Also works for a peer the user has no conversation with: rowOrNew supplies a row, and the option
// saved in it is found again when onMessage loads that row for the first message.
OpResult setC2CReceiveOpt(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QStringList users = a.texts("userIDList", 100, 128);
    // -1 marks a missing option, which the next check refuses along with an empty user list.
    const int opt = static_cast<int>(a.integer("opt", SDK_RECEIVE_MESSAGE, SDK_RECEIVE_NOT_NOTIFY_MESSAGE_EXCEPT_AT, -1));
    if (a.ok() && (users.isEmpty() || opt < 0)) a.reject(QStringLiteral("userIDList and opt are required"));
    for (const auto& u : users)
        if (!OpArgs::validUserID(u)) a.reject(QStringLiteral("userIDList holds an invalid id"));
    if (!a.ok()) return a.invalid();
    ConversationStore store(ctx.core);
    QStringList changed;
    SqlTransaction tx(ctx.core.database());
    for (const auto& peer : users) {
        ConversationRow row = store.rowOrNew(ctx.userID, SDK_CONV_C2C, peer);
        // Only a visible row with the same option is skipped, which also covers a peer named
        // twice. A hidden row is saved in any case but not announced, because the client's list
        // does not show it.
        if (row.recvOpt == opt && row.visible) continue;
        row.recvOpt = opt;
        if (!store.save(row)) return OpResult::fail(SDK_ERR_FAILED, QStringLiteral("service error"));
        if (row.visible) changed.append(row.conversationID);
    }
    if (!tx.commit()) return OpResult::fail(SDK_ERR_FAILED, QStringLiteral("service error"));
    const QString owner = ctx.userID;
    ChatCore& core = ctx.core;
    ctx.after([&core, owner, changed]() { ConversationStore(core).notify(owner, changed, ConversationChange::Changed); });
    return OpResult::ok();
}
}  // namespace

// The tables come first: when they cannot be made, no operation of this area is registered. The
// receive option is registered here despite its "message." prefix because it is stored in the
// conversation row.
bool registerConversationArea(ChatCore& core) {
    if (!ConversationStore::createTables(core)) return false;
    OpTable& ops = core.ops();
    ops.add(QStringLiteral("conversation.getList"), &getList);
    ops.add(QStringLiteral("conversation.get"), &get);
    ops.add(QStringLiteral("conversation.pin"), &pin);
    ops.add(QStringLiteral("conversation.delete"), &remove);
    ops.add(QStringLiteral("conversation.cleanUnread"), &cleanUnread);
    ops.add(QStringLiteral("message.setC2CReceiveOpt"), &setC2CReceiveOpt);
    return true;
}

}  // namespace velora::devserver
