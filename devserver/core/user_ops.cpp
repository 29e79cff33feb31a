// Profiles and session status: users' profiles, the caller's own profile and
// subscriptions to other users' online, offline and logged-out status.
#include "devserver/core/chat_core.h"
#include "devserver/core/core_areas.h"
#include "devserver/core/custom_fields.h"
#include "devserver/core/profile_update.h"
#include "devserver/core/session_store.h"
#include "devserver/core/status_subscription_store.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QJsonObject>
#include <QJsonArray>

namespace velora::devserver {

namespace {
// Large enough for every member of a big group at once.
constexpr int kMaxProfileIDs = 5000;
// Bounds the ids of one subscribe or unsubscribe call, not the number of subscriptions a user may
// hold over several calls.
constexpr int kMaxStatusIDs = 100;
// Owned by the account service (the public account number).
const QString kUserNameField = QStringLiteral("UserName");

OpResult serviceError() { return OpResult::fail(SDK_ERR_FAILED, QStringLiteral("service error")); }

// Profiles of the known users among the ids, in the order asked.
OpResult getUsersInfo(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QStringList ids = readUserIDList(a, "userIDList", kMaxProfileIDs);
    if (!a.ok()) return a.invalid();
    UserStore users(ctx.core);
    QJsonArray list;
    // An unknown id is skipped without an error, so the answer can be shorter than the request;
    // callers must match entries by userID and not by position.
    for (const auto& id : ids)
        if (const auto user = users.find(id)) list.append(user->toJson());
    return OpResult::ok(list);
}

// Builds a patch from the arguments present, stores it, and announces the new profile once the
// operation is done. The checks collect in `a`, so nothing is written until all arguments have
// been read and a.ok() holds.
OpResult setSelfInfo(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    ProfilePatch patch;
    // The has() guards keep an argument that was not sent apart from one sent empty: without them
    // a call that changes the nickname would also touch the other fields.
    if (a.has("nickName")) patch.nickName = a.displayText("nickName", 100);
    if (a.has("faceUrl")) patch.faceUrl = a.text("faceUrl", 2048);
    if (a.has("selfSignature")) patch.selfSignature = a.displayText("selfSignature", 500, TextLines::Many);
    if (a.has("gender")) patch.gender = static_cast<int>(a.integer("gender", 0, 2, 0));
    patch.customInfo = CustomFields::read(a, "customInfo");
    // Tested only while the arguments are still valid, so an earlier error is not followed by this
    // one. Profiles do carry UserName in customInfo, but a client may not set it here.
    if (a.ok() && patch.customInfo.contains(kUserNameField))
        a.reject(QStringLiteral("customInfo.UserName is kept by the account service"));
    if (!a.ok()) return a.invalid();
    if (!storeProfilePatch(ctx.core, ctx.userID, patch))
        return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: profile not changed"));
    ChatCore& core = ctx.core;
    const QString me = ctx.userID;
    // The callback takes a copy of the user id and a reference to the core, not ctx, so it does
    // not depend on ctx still existing when it runs.
    ctx.after([&core, me]() { announceProfile(core, me); });
    return OpResult::ok();
}

// A live connection outranks the stored status; the session store is asked only for users who are
// not online, where it tells the remaining states apart.
int currentStatus(ChatCore& core, const QString& userID) {
    return core.isOnline(userID) ? SDK_USER_STATUS_ONLINE : SessionStore(core).status(userID);
}

QJsonObject statusEntry(const QString& userID, int status) {
    return QJsonObject{{QStringLiteral("userID"), userID}, {QStringLiteral("statusType"), status}};
}

// Subscribes to the known users among the ids; their present status follows
// the answer, later changes come as they happen.
OpResult subscribe(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QStringList ids = readUserIDList(a, "userIDList", kMaxStatusIDs);
    if (!a.ok()) return a.invalid();
    UserStore users(ctx.core);
    StatusSubscriptionStore subscriptions(ctx.core);
    QStringList known;
    for (const auto& id : ids) {
        // Unknown ids are dropped and stay out of `known`, so the caller gets no status event for
        // them. An id that is already subscribed is accepted again and has its status reported
        // anew.
        if (!users.exists(id)) continue;
        if (!subscriptions.subscribe(ctx.userID, id)) return serviceError();
        known.append(id);
    }
    ChatCore& core = ctx.core;
    const quint64 link = ctx.linkId;
    // The statuses are read inside the callback, after the subscriptions are stored. Read before
    // that, a change falling between the two steps would reach the caller neither in this list nor
    // as an event. The event goes to the link that asked, not to the user as a whole.
    ctx.after([&core, link, known]() {
        if (known.isEmpty()) return;
        QJsonArray list;
        for (const auto& id : known) list.append(statusEntry(id, currentStatus(core, id)));
        core.sendEventToLink(link, QStringLiteral("onUserStatusChanged"), QJsonObject{{QStringLiteral("statusList"), list}});
    });
    return OpResult::ok();
}

// Ids are not checked against the user store: deleting a pair that does not exist changes nothing
// and still succeeds, so unsubscribing twice is harmless.
OpResult unsubscribe(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QStringList ids = readUserIDList(a, "userIDList", kMaxStatusIDs);
    if (!a.ok()) return a.invalid();
    StatusSubscriptionStore subscriptions(ctx.core);
    for (const auto& id : ids)
        if (!subscriptions.unsubscribe(ctx.userID, id)) return serviceError();
    return OpResult::ok();
}

// Runs for each session status change. Subscribers are told first, then the user's own
// subscriptions are cleared if the new status is anything but online; the rows in which others
// watch this user stay, so those watchers also hear of the next sign-in.
void onStatusChanged(ChatCore& core, const QString& userID, int status) {
    StatusSubscriptionStore subscriptions(core);
    const QJsonObject data{{QStringLiteral("statusList"), QJsonArray{statusEntry(userID, status)}}};
    // Users may subscribe to themselves, and such a row is passed over here.
    for (const auto& subscriber : subscriptions.subscribersOf(userID))
        if (subscriber != userID) core.sendEvent(subscriber, QStringLiteral("onUserStatusChanged"), data);
    // A subscriber's subscriptions end with their session.
    if (status != SDK_USER_STATUS_ONLINE) subscriptions.clear(userID);
}
}  // namespace

// The table comes first: if it cannot be made, false is returned with no operation or hook
// registered, so no handler runs without its table.
bool registerUserArea(ChatCore& core) {
    if (!StatusSubscriptionStore::createTables(core)) return false;
    OpTable& ops = core.ops();
    ops.add(QStringLiteral("user.getUsersInfo"), &getUsersInfo);
    ops.add(QStringLiteral("user.setSelfInfo"), &setSelfInfo);
    ops.add(QStringLiteral("user.subscribeStatus"), &subscribe);
    ops.add(QStringLiteral("user.unsubscribeStatus"), &unsubscribe);
    core.hooks().sessionStatusChanged.push_back(
        [&core](const QString& userID, int status) { onStatusChanged(core, userID, status); });
    return true;
}

}  // namespace velora::devserver
