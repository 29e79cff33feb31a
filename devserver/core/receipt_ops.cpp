// Read receipts of messages sent with need-read-receipt: readers report the
// other side's messages as read (once each), senders ask for the counts of
// their own messages and page through who has (not) read a group message.
#include "devserver/core/chat_core.h"
#include "devserver/core/message_access.h"
#include "devserver/core/message_actions.h"
#include "devserver/core/receipt_store.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QJsonArray>

namespace velora::devserver {

namespace {
constexpr int kMaxIDs = 1000;
// Both the page size when the caller names none and the largest page given.
constexpr int kMemberPage = 20;

// The receipt of one message as its sender sees it.
QJsonObject receiptOf(ChatCore& core, const StoredMessage& m) {
    QJsonObject r{{QStringLiteral("msgID"), m.msgID},
                  {QStringLiteral("groupID"), m.groupID},
                  {QStringLiteral("userID"), m.groupID.isEmpty() ? m.receiver : QString()},
                  {QStringLiteral("readCount"), 0},
                  {QStringLiteral("unreadCount"), 0},
                  {QStringLiteral("isPeerRead"), false}};
    // Without the flag the zeros and false above are the answer, and the store is not asked.
    if (!m.needReadReceipt) return r;
    ReceiptStore receipts(core);
    if (m.groupID.isEmpty()) {
        // A message to oneself has no other reader, so it stays unread: isPeerRead false,
        // readCount 0, unreadCount 1.
        const bool read = m.receiver != m.sender && receipts.isRead(m.msgID, m.receiver);
        r.insert(QStringLiteral("isPeerRead"), read);
        r.insert(QStringLiteral("readCount"), read ? 1 : 0);
        r.insert(QStringLiteral("unreadCount"), read ? 0 : 1);
    } else {
        const auto counts = receipts.groupCounts(m.msgID);
        r.insert(QStringLiteral("readCount"), counts.read);
        r.insert(QStringLiteral("unreadCount"), counts.unread);
    }
    return r;
}

// Works in two passes: every id is looked up first, then the reads are recorded in one
// transaction. One message the reader cannot see therefore refuses the whole request before
// anything is written.
OpResult sendReceipts(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QStringList ids = a.texts("msgIDList", kMaxIDs, 64);
    if (!a.ok()) return a.invalid();
    ChatCore& core = ctx.core;
    const QString reader = ctx.userID;
    MessageAccess access(core);
    QList<StoredMessage> messages;
    for (const auto& id : ids) {
        const auto m = access.visible(reader, id);
        if (!m) return actions::messageNotFound();
        messages.append(*m);
    }
    ReceiptStore receipts(core);
    QList<StoredMessage> newlyRead;
    // Taken once, so all reads of this request, and the events about them, carry the same time.
    const qint64 now = Clock::instance().nowSecs();
    SqlTransaction tx(core.database());
    if (!tx.active()) return actions::serviceError();
    for (const auto& m : messages) {
        // Own messages and messages sent without the flag have no receipts;
        // members who joined after a group message do not count for it.
        if (m.sender == reader || !m.needReadReceipt) continue;
        if (!m.groupID.isEmpty() && !receipts.isMember(m.msgID, reader)) continue;
        // Three outcomes: no value means the store failed, false that this reader had already
        // reported the message, true that the read is new.
        const auto first = receipts.markRead(m.msgID, reader, now);
        if (!first) return actions::serviceError();
        // Only new reads lead to events. An id listed twice in the request is added once, because
        // its second markRead returns false.
        if (*first) newlyRead.append(m);
    }
    // The receipts are built after the commit, so their counts include these reads and no sender
    // hears of a read that was not kept.
    if (!tx.commit()) return actions::serviceError();
    if (newlyRead.isEmpty()) return OpResult::ok();

    // One event per sender with the new state of each message.
    QHash<QString, QJsonArray> bySender;
    for (const auto& m : newlyRead) {
        QJsonObject r = receiptOf(core, m);
        if (m.groupID.isEmpty()) {
            // A one-to-one receipt names who read the message and when; a group receipt carries
            // only the counts.
            r.insert(QStringLiteral("userID"), reader);
            r.insert(QStringLiteral("timestamp"), now);
        }
        // The first message of a sender creates the array. Two messages from A and one from B give
        // two events, with A's list holding two receipts.
        bySender[m.sender].append(r);
    }
    // bySender is captured by value because the function runs after this one has returned; core
    // refers to the object behind the context, not to a local.
    ctx.after([&core, bySender]() {
        for (auto it = bySender.begin(); it != bySender.end(); ++it)
            core.sendEvent(it.key(), QStringLiteral("onRecvMessageReadReceipts"),
                           QJsonObject{{QStringLiteral("receiptList"), it.value()}});
    });
    return OpResult::ok();
}

// Messages that are not visible, or that someone else sent, are left out without an error, unlike
// in sendReceipts. The list can be shorter than the request, so callers must match by msgID, not
// by position.
OpResult getReceipts(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QStringList ids = a.texts("msgIDList", kMaxIDs, 64);
    if (!a.ok()) return a.invalid();
    MessageAccess access(ctx.core);
    QJsonArray list;
    for (const auto& id : ids) {
        const auto m = access.visible(ctx.userID, id);
        // Only the sender learns who read a message.
        if (m && m->sender == ctx.userID) list.append(receiptOf(ctx.core, *m));
    }
    return OpResult::ok(list);
}

OpResult getReadMembers(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString msgID = a.text("msgID", 64, true);
    const int filter = static_cast<int>(a.integer("filter", SDK_GROUP_MESSAGE_READ_MEMBERS_FILTER_READ,
                                                  SDK_GROUP_MESSAGE_READ_MEMBERS_FILTER_UNREAD,
                                                  SDK_GROUP_MESSAGE_READ_MEMBERS_FILTER_READ));
    // Despite its name, nextSeq is a row offset into the sorted member list, not a message
    // sequence.
    const qint64 offset = a.integer("nextSeq", 0, 1000000, 0);
    const qint64 asked = a.integer("count", 0, 1000000, kMemberPage);
    if (!a.ok()) return a.invalid();
    ChatCore& core = ctx.core;
    const QString viewer = ctx.userID;
    const auto m = MessageAccess(core).visible(viewer, msgID);
    if (!m) return actions::messageNotFound();
    if (m->sender != viewer)
        return OpResult::fail(SDK_ERR_MESSAGE_NOT_ALLOWED, QStringLiteral("only the sender sees who read a message"));
    if (m->groupID.isEmpty() || !m->needReadReceipt)
        return OpResult::fail(SDK_ERR_INVALID_PARAMETERS,
                              QStringLiteral("invalid parameter: not a group message with read receipts"));
    // 0 or anything above 20 becomes 20; 5 stays 5.
    const int count = asked <= 0 || asked > kMemberPage ? kMemberPage : static_cast<int>(asked);
    // Asks for one row more than the page to learn whether others follow. With 45 users and pages
    // of 20, offsets 0 and 20 each get 21 rows, drop the last and return nextSeq 20 and 40; offset
    // 40 gets 5 rows and finishes.
    QStringList users = ReceiptStore(core).members(msgID, filter == SDK_GROUP_MESSAGE_READ_MEMBERS_FILTER_READ,
                                                   static_cast<int>(offset), count + 1);
    const bool finished = users.size() <= count;
    if (!finished) users.removeLast();

    UserStore profiles(core);
    QJsonArray list;
    for (const auto& user : users) {
        // A user without a profile stays in the list with an empty name and face, so pages and
        // offsets still agree.
        const auto p = profiles.find(user);
        // The viewer's remark and the member's group card, as on the
        // member's messages.
        QJsonObject asMessage{{QStringLiteral("sender"), user}, {QStringLiteral("groupID"), m->groupID}};
        // The decorators work on message records, so the member is presented as the sender of a
        // message in this group. A field no decorator sets reads back as "".
        for (const auto& fn : core.hooks().messageDecorators) fn(viewer, asMessage);
        list.append(QJsonObject{{QStringLiteral("userID"), user},
                                {QStringLiteral("nickName"), p ? p->nickName : QString()},
                                {QStringLiteral("faceUrl"), p ? p->faceUrl : QString()},
                                {QStringLiteral("nameCard"), asMessage.value(QLatin1String("nameCard")).toString()},
                                {QStringLiteral("friendRemark"),
                                 asMessage.value(QLatin1String("friendRemark")).toString()}});
    }
    // nextSeq 0 is also the start of the list, so a caller must stop on isFinished, not go on from
    // 0.
    return OpResult::ok(QJsonObject{{QStringLiteral("memberInfoList"), list},
                                    {QStringLiteral("nextSeq"), finished ? 0 : offset + count},
                                    {QStringLiteral("isFinished"), finished}});
}
}  // namespace

// needsLogin is left at its default of true, because the handlers take ctx.userID as the reader or
// sender.
void addReceiptOps(ChatCore& core) {
    OpTable& ops = core.ops();
    ops.add(QStringLiteral("message.sendReadReceipts"), &sendReceipts);
    ops.add(QStringLiteral("message.getReadReceipts"), &getReceipts);
    ops.add(QStringLiteral("message.getReadMembers"), &getReadMembers);
}

}  // namespace velora::devserver
