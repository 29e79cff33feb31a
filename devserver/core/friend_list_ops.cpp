// The friend list of the signed-in user: listing, look-up, relation checks,
// single or two-sided delete, remark and custom fields.
#include "devserver/core/chat_core.h"
#include "devserver/core/custom_fields.h"
#include "devserver/core/friend_area.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

namespace velora::devserver {

namespace {
// Passed to readUserIDList by the three operations that take a userIDList, as the limit for one
// request.
constexpr int kMaxIDs = 100;
// Counts UTF-8 bytes, not characters: 32 characters of three bytes each make 96 and pass, 33 make
// 99 and are refused.
constexpr int kMaxRemarkBytes = 96;

OpResult serviceError() { return OpResult::fail(SDK_ERR_FAILED, QStringLiteral("service error")); }

OpResult getList(OpContext& ctx, const QJsonObject&) {
    FriendStore friends(ctx.core);
    QJsonArray list;
    // infoJson looks up the profile and the row again for each friend, so 100 friends cost one
    // list query and 200 look-ups. The order is the one FriendStore::list gives.
    for (const auto& row : friends.list(ctx.userID)) list.append(friends.infoJson(ctx.userID, row.friendID));
    return OpResult::ok(list);
}

// A result for every known user, friend or not: the profile is public, the
// remark and custom fields are the caller's own.
OpResult getInfo(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QStringList ids = readUserIDList(a, "userIDList", kMaxIDs);
    // The readers note a bad argument in `a` instead of returning it, so nothing read above may be
    // used before this check.
    if (!a.ok()) return a.invalid();
    FriendStore friends(ctx.core);
    UserStore users(ctx.core);
    QJsonArray list;
    for (const auto& id : ids) {
        // An unknown id gets no entry at all, so the answer can be shorter than the request.
        // Callers match entries by the userID inside friendInfo, not by position.
        if (!users.exists(id)) continue;
        list.append(QJsonObject{{QStringLiteral("resultCode"), 0},
                                {QStringLiteral("resultInfo"), QString()},
                                {QStringLiteral("relation"), friends.relation(ctx.userID, id)},
                                {QStringLiteral("friendInfo"), friends.infoJson(ctx.userID, id)}});
    }
    return OpResult::ok(list);
}

// Single: whether the caller lists the user (1) or not (0). Both: 0 to 3.
OpResult check(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QStringList ids = readUserIDList(a, "userIDList", kMaxIDs);
    // A request without checkType gets the two-sided check, whereas a delete without deleteType is
    // single.
    const int type = static_cast<int>(a.integer("checkType", SDK_FRIEND_TYPE_SINGLE, SDK_FRIEND_TYPE_BOTH,
                                                SDK_FRIEND_TYPE_BOTH));
    if (!a.ok()) return a.invalid();
    FriendStore friends(ctx.core);
    QJsonArray list;
    for (const auto& id : ids) {
        // The single check never looks at the other side: for two users who list each other it
        // gives IN_MY_FRIEND_LIST where the two-sided check gives BOTH_WAY. Unlike getInfo, ids
        // are not checked against the user store, so each one gets an entry.
        const int relation = type == SDK_FRIEND_TYPE_BOTH
                                 ? friends.relation(ctx.userID, id)
                                 : (friends.lists(ctx.userID, id) ? SDK_FRIEND_RELATION_TYPE_IN_MY_FRIEND_LIST
                                                                  : SDK_FRIEND_RELATION_TYPE_NONE);
        list.append(QJsonObject{{QStringLiteral("userID"), id},
                                {QStringLiteral("resultCode"), 0},
                                {QStringLiteral("resultInfo"), QString()},
                                {QStringLiteral("resultType"), relation}});
    }
    return OpResult::ok(list);
}

// Single removes the users from the caller's list only; both also removes
// the caller from theirs.
OpResult remove(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QStringList ids = readUserIDList(a, "userIDList", kMaxIDs);
    const int type = static_cast<int>(a.integer("deleteType", SDK_FRIEND_TYPE_SINGLE, SDK_FRIEND_TYPE_BOTH,
                                                SDK_FRIEND_TYPE_SINGLE));
    if (!a.ok()) return a.invalid();
    const QString me = ctx.userID;
    FriendStore friends(ctx.core);
    QJsonArray results;
    QStringList removedMine, removedTheirs;
    // One transaction covers the whole list, because with type both a user can need two deletes
    // that belong together.
    SqlTransaction tx(ctx.core.database());
    for (const auto& id : ids) {
        const bool mine = friends.lists(me, id);
        // Looked up only for type both. With a single delete it stays false, so the other user's
        // row is neither removed nor reported.
        const bool theirs = type == SDK_FRIEND_TYPE_BOTH && friends.lists(id, me);
        // Fails this entry only; the loop goes on. With type both it takes both sides missing: if
        // just the other user lists the caller, that row is deleted and the entry succeeds.
        if (!mine && !theirs) {
            results.append(friendOperationResult(id, SDK_ERR_PEER_NOT_IN_MY_FRIEND_LIST,
                                                 QStringLiteral("not in your friend list")));
            continue;
        }
        // A storage error gives up the whole request before the commit, and the entries collected
        // so far are dropped.
        if ((mine && !friends.remove(me, id)) || (theirs && !friends.remove(id, me))) return serviceError();
        if (mine) removedMine.append(id);
        if (theirs) removedTheirs.append(id);
        results.append(friendOperationResult(id));
    }
    if (!tx.commit()) return serviceError();
    ChatCore& core = ctx.core;
    // Registered only after the commit succeeded, so no client hears of a delete that was not
    // stored. The caller's removals go out in one call, while each user who lost the caller gets a
    // call of their own. The lists are captured by value because the locals are gone once this
    // function returns.
    ctx.after([&core, me, removedMine, removedTheirs]() {
        FriendEvents::friendsDeleted(core, me, removedMine);
        for (const auto& id : removedTheirs) FriendEvents::friendsDeleted(core, id, {me});
    });
    return OpResult::ok(results);
}

// The short remark (at most 96 bytes of UTF-8) and custom fields merged by
// key ("Remark" holds the full remark).
OpResult setInfo(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString id = a.userID("userID");
    // Kept apart from the text, so that a request without friendRemark leaves the remark alone
    // while an empty one clears it.
    const bool hasRemark = a.has("friendRemark");
    const QString remark = a.displayText("friendRemark", kMaxRemarkBytes);
    const QJsonObject custom = CustomFields::read(a, "friendCustomInfo");
    if (a.ok() && CustomFields::utf8Bytes(remark) > kMaxRemarkBytes)
        a.reject(QStringLiteral("friendRemark is longer than 96 bytes"));
    if (!a.ok()) return a.invalid();
    FriendStore friends(ctx.core);
    // Works on a copy of the stored row. A user who is not listed is refused here, since update
    // changes existing rows and never inserts one.
    auto row = friends.find(ctx.userID, id);
    if (!row)
        return OpResult::fail(SDK_ERR_PEER_NOT_IN_MY_FRIEND_LIST, QStringLiteral("not in your friend list"));
    if (hasRemark) row->remark = remark;
    // The merge changes the copy only, so a refusal here also leaves a new remark unsaved.
    if (!CustomFields::merge(row->customInfo, custom))
        return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: too many custom fields"));
    // Writes back the groups read by find along with the changed fields.
    if (!friends.update(*row)) return serviceError();
    ChatCore& core = ctx.core;
    const QString me = ctx.userID;
    ctx.after([&core, me, id]() { FriendEvents::friendsChanged(core, me, {id}); });
    return OpResult::ok();
}
}  // namespace

// The names are what requests use, so renaming one breaks its callers. The handlers sit in an
// unnamed namespace, which lets other files have their own setInfo.
void addFriendListOps(OpTable& ops) {
    ops.add(QStringLiteral("friend.getList"), &getList);
    ops.add(QStringLiteral("friend.getInfo"), &getInfo);
    ops.add(QStringLiteral("friend.check"), &check);
    ops.add(QStringLiteral("friend.delete"), &remove);
    ops.add(QStringLiteral("friend.setInfo"), &setInfo);
}

}  // namespace velora::devserver
