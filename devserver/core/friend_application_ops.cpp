// Friend requests: asking (with a greeting and the remark to give once
// accepted), accepting, refusing and listing them.
#include "devserver/core/blacklist_store.h"
#include "devserver/core/chat_core.h"
#include "devserver/core/custom_fields.h"
#include "devserver/core/friend_application_store.h"
#include "devserver/core/friend_area.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

namespace velora::devserver {

namespace {
// Both limits count UTF-8 bytes, not characters: 32 characters of three bytes each already fill a
// remark.
constexpr int kMaxRemarkBytes = 96;
constexpr int kMaxWordingBytes = 512;

OpResult serviceError() { return OpResult::fail(SDK_ERR_FAILED, QStringLiteral("service error")); }

OpResult blocked() {
    return OpResult::fail(SDK_ERR_IN_PEER_BLACKLIST, QStringLiteral("the user does not accept your requests"));
}

// Asks `userID` to become friends both ways. Answers 0 while the request
// waits for the other user; when the other user already lists the caller,
// the caller lists them at once and no request is needed.
OpResult add(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString target = a.userID("userID");
    const QString remark = a.displayText("friendRemark", kMaxRemarkBytes);
    const QString wording = a.displayText("addWording", kMaxWordingBytes, TextLines::Many);
    const QString source = a.text("addSource", 128);
    const int addType = static_cast<int>(a.integer("addType", 0, 100, SDK_FRIEND_TYPE_BOTH));
    // Measures the text as displayText() returned it. A remark of 40 three-byte characters is 120
    // bytes and is rejected although it has fewer than 96 characters.
    if (a.ok() && CustomFields::utf8Bytes(remark) > kMaxRemarkBytes)
        a.reject(QStringLiteral("friendRemark is longer than 96 bytes"));
    if (a.ok() && CustomFields::utf8Bytes(wording) > kMaxWordingBytes)
        a.reject(QStringLiteral("addWording is too long"));
    if (a.ok() && addType != SDK_FRIEND_TYPE_BOTH) a.reject(QStringLiteral("addType must be both"));
    if (!a.ok()) return a.invalid();
    ChatCore& core = ctx.core;
    const QString me = ctx.userID;
    if (target == me) return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: yourself"));
    if (!UserStore(core).exists(target))
        return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: unknown user"));
    // Looks at the target's blacklist, not the caller's. It comes before the relation check, so a
    // block also stops a caller whom the target still lists as a friend.
    if (BlacklistStore(core).blocks(target, me)) return blocked();

    FriendStore friends(core);
    FriendApplicationStore applications(core);
    // All successful paths answer this same record with code 0, so the answer does not tell a
    // waiting request from an immediate friendship; the events do.
    const QJsonObject done = friendOperationResult(target);
    const int relation = friends.relation(me, target);
    // Already friends both ways: nothing is written and no event is sent, so repeating the call
    // changes nothing.
    if (relation == SDK_FRIEND_RELATION_TYPE_BOTH_WAY) return OpResult::ok(done);
    if (relation == SDK_FRIEND_RELATION_TYPE_IN_OTHER_FRIEND_LIST) {
        // The other user already lists the caller: nothing to approve, and
        // requests between the two are settled.
        const bool hadRequests = applications.find(target, me) || applications.find(me, target);
        // Adding the friend and removing the requests of both directions commit together, so none
        // stays pending between users who are now friends. hadRequests had to be read before this,
        // since afterwards the lookups would find nothing.
        SqlTransaction tx(core.database());
        if (!friends.add(me, target, remark) || !applications.remove(target, me) || !applications.remove(me, target) ||
            !tx.commit())
            return serviceError();
        ctx.after([&core, me, target, hadRequests]() {
            if (hadRequests) {
                FriendEvents::applicationsDeleted(core, me, {target});
                FriendEvents::applicationsDeleted(core, target, {me});
            }
            // Only the caller's list grew; the target had the caller listed before, so the target
            // gets no such event.
            FriendEvents::friendsAdded(core, me, {target});
        });
        return OpResult::ok(done);
    }
    // The remark waits in the request until accept() gives it to the new friend entry. A repeated
    // request overwrites the pending one, with its new wording and time.
    const FriendApplicationRow row{me, target, wording, source, remark, Clock::instance().nowSecs()};
    if (!applications.put(row)) return serviceError();
    // Both sides are told about the same row: the target sees it as incoming, the caller as sent.
    ctx.after([&core, me, target]() {
        FriendEvents::applicationAdded(core, target, me, target);
        FriendEvents::applicationAdded(core, me, me, target);
    });
    return OpResult::ok(done);
}

OpResult list(OpContext& ctx, const QJsonObject&) {
    FriendApplicationStore applications(ctx.core);
    QJsonArray out;
    int incoming = 0;
    for (const auto& row : applications.involving(ctx.userID)) {
        // Every incoming request counts as unread, as no read mark is kept. With 3 received and 2
        // sent, unreadCount is 3 and the list holds 5.
        if (row.target == ctx.userID) ++incoming;
        out.append(applications.toJson(row, ctx.userID));
    }
    return OpResult::ok(QJsonObject{{QStringLiteral("unreadCount"), incoming},
                                    {QStringLiteral("applicationList"), out}});
}

OpResult noApplication() {
    return OpResult::fail(SDK_ERR_INVALID_PARAMETERS,
                          QStringLiteral("invalid parameter: no friend request from this user"));
}

// Agree: the applicant lists the caller. Agree and add: both list each other.
OpResult accept(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString applicant = a.userID("userID");
    const int response = static_cast<int>(a.integer("responseType", SDK_FRIEND_ACCEPT_AGREE,
                                                    SDK_FRIEND_ACCEPT_AGREE_AND_ADD, SDK_FRIEND_ACCEPT_AGREE_AND_ADD));
    if (!a.ok()) return a.invalid();
    ChatCore& core = ctx.core;
    const QString me = ctx.userID;
    FriendApplicationStore applications(core);
    // The caller stands in the target's place, so users can accept only requests addressed to
    // them, not ones they sent.
    const auto row = applications.find(applicant, me);
    if (!row) return noApplication();
    const bool both = response == SDK_FRIEND_ACCEPT_AGREE_AND_ADD;
    FriendStore friends(core);
    // The requests and the new friend entries change together or not at all. The row was read
    // beforehand and is a copy, so its remark can still be used after the request is removed.
    SqlTransaction tx(core.database());
    // A request the caller had sent the applicant is settled as well.
    if (!applications.remove(applicant, me) || !applications.remove(me, applicant) ||
        !friends.add(applicant, me, row->remark) || (both && !friends.add(me, applicant)) || !tx.commit())
        return serviceError();
    // Both users drop the request from their lists. The applicant gains a friend in either case,
    // the caller only with agree and add.
    ctx.after([&core, me, applicant, both]() {
        FriendEvents::applicationsDeleted(core, me, {applicant});
        FriendEvents::applicationsDeleted(core, applicant, {me});
        FriendEvents::friendsAdded(core, applicant, {me});
        if (both) FriendEvents::friendsAdded(core, me, {applicant});
    });
    return OpResult::ok(friendOperationResult(applicant));
}

OpResult refuse(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString applicant = a.userID("userID");
    if (!a.ok()) return a.invalid();
    ChatCore& core = ctx.core;
    const QString me = ctx.userID;
    FriendApplicationStore applications(core);
    if (!applications.find(applicant, me)) return noApplication();
    // Only the applicant's request is removed. One that the caller sent the other way stays
    // pending, unlike in accept(), where the friendship settles both.
    if (!applications.remove(applicant, me)) return serviceError();
    ctx.after([&core, me, applicant]() {
        FriendEvents::applicationsDeleted(core, me, {applicant});
        FriendEvents::applicationsDeleted(core, applicant, {me});
    });
    return OpResult::ok(friendOperationResult(applicant));
}
}  // namespace

void addFriendApplicationOps(OpTable& ops) {
    ops.add(QStringLiteral("friend.add"), &add);
    ops.add(QStringLiteral("friend.getApplications"), &list);
    ops.add(QStringLiteral("friend.acceptApplication"), &accept);
    ops.add(QStringLiteral("friend.refuseApplication"), &refuse);
}

}  // namespace velora::devserver
