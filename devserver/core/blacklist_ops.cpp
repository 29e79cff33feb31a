// The blacklist of the signed-in user: blocked users can neither send them
// one-to-one messages nor ask to be their friend; friendship stays as it is.
#include "devserver/core/blacklist_store.h"
#include "devserver/core/chat_core.h"
#include "devserver/core/custom_fields.h"
#include "devserver/core/friend_area.h"
#include "devserver/core/friend_store.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

namespace velora::devserver {

namespace {
constexpr int kMaxIDs = 100;

OpResult serviceError() { return OpResult::fail(SDK_ERR_FAILED, QStringLiteral("service error")); }

// Oldest block first, the order the store gives; each id becomes the friend info as seen by the
// signed-in user.
OpResult list(OpContext& ctx, const QJsonObject&) {
    FriendStore friends(ctx.core);
    QJsonArray out;
    for (const auto& id : BlacklistStore(ctx.core).list(ctx.userID)) out.append(friends.infoJson(ctx.userID, id));
    return OpResult::ok(out);
}

OpResult add(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QStringList ids = readUserIDList(a, "userIDList", kMaxIDs);
    // Bad arguments end the request before the transaction is opened, so nothing is written for
    // them.
    if (!a.ok()) return a.invalid();
    BlacklistStore blacklist(ctx.core);
    UserStore users(ctx.core);
    QJsonArray results;
    SqlTransaction tx(ctx.core.database());
    for (const auto& id : ids) {
        // The user's own id or an unknown one fails in its own entry and the loop goes on: for
        // self, B and a missing id the results are failure, success, failure, B is blocked, and
        // the request as a whole still answers ok.
        if (id == ctx.userID || !users.exists(id)) {
            results.append(friendOperationResult(id, SDK_ERR_INVALID_PARAMETERS, QStringLiteral("unknown user")));
            continue;
        }
        // An id that is blocked already counts as a success, since the insert ignores an existing
        // row. A failed statement leaves the loop before the commit, so the ids handled earlier
        // are not committed here either.
        if (!blacklist.add(ctx.userID, id)) return serviceError();
        results.append(friendOperationResult(id));
    }
    if (!tx.commit()) return serviceError();
    return OpResult::ok(results);
}

OpResult remove(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QStringList ids = readUserIDList(a, "userIDList", kMaxIDs);
    if (!a.ok()) return a.invalid();
    BlacklistStore blacklist(ctx.core);
    QJsonArray results;
    SqlTransaction tx(ctx.core.database());
    for (const auto& id : ids) {
        // Asked first because a DELETE that matches no row succeeds too and could not tell the
        // client that the id was not blocked.
        if (!blacklist.blocks(ctx.userID, id)) {
            results.append(friendOperationResult(id, SDK_ERR_INVALID_PARAMETERS, QStringLiteral("not in your blacklist")));
            continue;
        }
        if (!blacklist.remove(ctx.userID, id)) return serviceError();
        results.append(friendOperationResult(id));
    }
    if (!tx.commit()) return serviceError();
    return OpResult::ok(results);
}
}  // namespace

// The names are what a client puts in a frame's "op"; handleFrame looks them up and runOp calls
// the handler inside its own transaction.
void addBlacklistOps(OpTable& ops) {
    ops.add(QStringLiteral("friend.getBlackList"), &list);
    ops.add(QStringLiteral("friend.addToBlackList"), &add);
    ops.add(QStringLiteral("friend.deleteFromBlackList"), &remove);
}

}  // namespace velora::devserver
