// Sign-in and sign-out: one live session per user, checked by its signature.
#include "devserver/core/chat_core.h"
#include "devserver/core/core_areas.h"
#include "devserver/core/session_store.h"
#include "devserver/core/user_sig.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

namespace velora::devserver {

namespace {
OpResult login(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString userID = a.userID("userID");
    const QString sig = a.text("userSig", 2048, true);
    const qint64 appID = a.integer("appID", 0, 9007199254740991LL, -1);
    // The newest message change the session heard of before its link was lost.
    const qint64 changesSince = a.integer("changesSince", 0, 9007199254740991LL, -1);
    if (!a.ok()) return a.invalid();
    ChatCore& core = ctx.core;
    if (appID != core.config().appID)
        return OpResult::fail(SDK_ERR_USER_SIG_INVALID, QStringLiteral("user sig does not match the app"));
    const auto check = UserSig::verify(core.config().secret, core.config().appID, userID, sig,
                                       Clock::instance().nowSecs());
    if (check.code == SDK_ERR_USER_SIG_EXPIRED) return OpResult::fail(check.code, QStringLiteral("user sig expired"));
    if (check.code != 0) return OpResult::fail(check.code, QStringLiteral("user sig invalid"));
    if (!UserStore(core).ensure(userID)) return OpResult::fail(SDK_ERR_FAILED, QStringLiteral("service error"));

    if (!ctx.userID.isEmpty() && ctx.userID != userID) core.unbindSession(ctx.linkId, SDK_USER_STATUS_UNLOGINED);
    // One live session per user: a sign-in elsewhere ends the older one.
    const quint64 older = core.linkOf(userID);
    if (older != 0 && older != ctx.linkId) {
        core.sendEventToLink(older, QStringLiteral("onKickedOffline"), {});
        core.unbindSession(older, 0);
    }
    core.bindSession(ctx.linkId, userID, check.expireAt);
    const quint64 link = ctx.linkId;
    const CoreHooks& hooks = core.hooks();
    const qint64 changeHead = hooks.messageChangeHead ? hooks.messageChangeHead(core) : 0;
    ctx.after([&core, link, userID, changesSince]() {
        // What changed while the link was down comes before the sync notice,
        // as the changes made from now on come after it.
        if (changesSince >= 0 && core.hooks().replayMessageChanges)
            core.hooks().replayMessageChanges(core, link, userID, changesSince);
        // The notice says when, by the service's clock, the session's
        // messages start: everything stamped from then on is sent live.
        core.sendEventToLink(link, QStringLiteral("onSyncServerFinish"),
                             QJsonObject{{QStringLiteral("serverTime"), Clock::instance().nowSecs()}});
    });
    return OpResult::ok(QJsonObject{{QStringLiteral("changeSeq"), changeHead}});
}

OpResult logout(OpContext& ctx, const QJsonObject&) {
    ctx.core.unbindSession(ctx.linkId, SDK_USER_STATUS_UNLOGINED);
    return OpResult::ok();
}
}  // namespace

bool registerSessionArea(ChatCore& core) {
    if (!UserStore::createTables(core) || !SessionStore::createTables(core)) return false;
    core.ops().add(QStringLiteral("login"), &login, false);
    core.ops().add(QStringLiteral("logout"), &logout);
    return true;
}

}  // namespace velora::devserver
