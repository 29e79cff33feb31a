// Revoking a message for everybody: the sender within two minutes of the
// message's time, a group's owner and administrators at any time.
#include "devserver/core/chat_core.h"
#include "devserver/core/message_access.h"
#include "devserver/core/message_actions.h"
#include "devserver/core/message_change_store.h"
#include "devserver/core/message_search.h"
#include "devserver/core/revoke_store.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

namespace velora::devserver {

namespace {
// The comparison with this limit is strictly greater, so a message stamped 1000 can still be
// revoked at 1120 and no longer at 1121.
constexpr qint64 kRevokeLimitSecs = 120;

// Without a group or an installed role hook the answer is no, so a one-to-one message gives nobody
// but its sender the right to revoke.
bool managesGroup(ChatCore& core, const StoredMessage& m, const QString& userID) {
    const auto& role = core.hooks().groupMemberRole;
    if (m.groupID.isEmpty() || !role) return false;
    const int r = role(core, m.groupID, userID);
    return r == SDK_GROUP_MEMBER_ROLE_ADMIN || r == SDK_GROUP_MEMBER_ROLE_SUPER;
}

OpResult revoke(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString msgID = a.text("msgID", 64, true);
    if (!a.ok()) return a.invalid();
    ChatCore& core = ctx.core;
    const QString user = ctx.userID;
    MessageAccess access(core);
    const auto m = access.visible(user, msgID);
    if (!m) return actions::messageNotFound();
    // This comes before the permission checks and before the writes, so a repeated request
    // succeeds and leaves the recorded revoker and the change records as they were.
    if (m->status == SDK_MSG_STATUS_LOCAL_REVOKED) return OpResult::ok();  // revoked already
    if (m->sender == user) {
        // A sender who also manages the group passes even when the limit is over.
        if (Clock::instance().nowSecs() - m->timestamp > kRevokeLimitSecs && !managesGroup(core, *m, user))
            return OpResult::fail(SDK_ERR_MESSAGE_REVOKE_TIME_LIMIT, QStringLiteral("message is too old to revoke"));
    } else if (!managesGroup(core, *m, user)) {
        return OpResult::fail(SDK_ERR_MESSAGE_NOT_ALLOWED, QStringLiteral("only the sender may revoke this message"));
    }
    const auto profile = UserStore(core).find(user);
    const QString nickName = profile ? profile->nickName : QString();
    const QStringList viewers = access.viewersOf(*m);
    QHash<QString, qint64> changes;
    // The revoke row, the search index and the change records stand or fall together: the first
    // step to fail skips the rest, and leaving the function without a commit lets the destructor
    // of tx roll back.
    SqlTransaction tx(core.database());
    if (!tx.active() || !RevokeStore(core).revoke(msgID, user, nickName, Clock::instance().nowSecs()) ||
        !MessageSearchIndex(core).markRevoked(msgID) ||
        !MessageChangeStore(core).record(msgID, actions::othersThan(viewers, user), changes) || !tx.commit())
        return actions::serviceError();

    // The message was read before the update, so its copy gets the new status by hand for the
    // notification below.
    StoredMessage revoked = *m;
    revoked.status = SDK_MSG_STATUS_LOCAL_REVOKED;
    const QJsonObject revoker{{QStringLiteral("userID"), user}, {QStringLiteral("nickName"), nickName}};
    // Everything but core is captured by value, so the events do not depend on the locals of this
    // function.
    ctx.after([&core, revoked, viewers, changes, revoker]() {
        // Each entry pairs a user with the change number recorded for that user, which goes out as
        // changeSeq.
        for (auto it = changes.cbegin(); it != changes.cend(); ++it)
            core.sendEvent(it.key(), QStringLiteral("onRecvMessageRevokedWithInfo"),
                           revokedEvent(revoked.msgID, revoker, it.value()));
        actions::notifyLastMessageChanged(core, revoked, viewers);
    });
    return OpResult::ok();
}
}  // namespace

QJsonObject revokedEvent(const QString& msgID, const QJsonObject& revoker, qint64 changeSeq) {
    return {{QStringLiteral("msgID"), msgID},
            {QStringLiteral("operateUser"), revoker},
            {QStringLiteral("reason"), QString()},
            {QStringLiteral("changeSeq"), changeSeq}};
}

void addRevokeOps(ChatCore& core) { core.ops().add(QStringLiteral("message.revoke"), &revoke); }

}  // namespace velora::devserver
