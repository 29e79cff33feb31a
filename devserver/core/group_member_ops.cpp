// Membership: invite, kick, quit, roles and the member's own fields.
#include "devserver/core/chat_core.h"
#include "devserver/core/group_notice.h"
#include "devserver/core/group_ops.h"
#include "devserver/core/message_store.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QJsonArray>

namespace velora::devserver {

namespace {
// Limit for the list as sent, handed to the reader before repeats are dropped.
constexpr int kMaxListed = 500;
constexpr int kMaxNameCard = 64;

// The result is 1 when the operation applied to this user and 0 when it was skipped; a skipped
// user does not fail the request.
QJsonObject operationResult(const QString& userID, bool done) {
    return QJsonObject{{QStringLiteral("userID"), userID}, {QStringLiteral("result"), done ? 1 : 0}};
}

// A list of user ids of a request, without repeats; at least one.
QStringList readUserIDs(OpArgs& a, const char* key) {
    // An empty list is reported only if reading it went well, so the first problem is not covered
    // by a second one.
    const QStringList ids = a.texts(key, kMaxListed, 128);
    if (a.ok() && ids.isEmpty()) a.reject(QLatin1String(key) + QStringLiteral(" is required"));
    QStringList out;
    for (const auto& id : ids) {
        if (!OpArgs::validUserID(id)) a.reject(QLatin1String(key) + QStringLiteral(" holds an invalid id"));
        // Dropping repeats matters to the callers: a user named twice would be counted twice
        // against the member limit and listed twice in the tips.
        if (!out.contains(id)) out.append(id);
    }
    // Returns an empty list on a bad argument, so callers must test a.ok() rather than the list.
    return a.ok() ? out : QStringList();
}

// Any member may invite; "Work" groups add the invited users at once.
OpResult invite(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString groupID = a.text("groupID", 64, true);
    const QStringList ids = readUserIDs(a, "userIDList");
    if (!a.ok()) return a.invalid();
    auto found = groupFor(ctx.core, groupID, ctx.userID, true);
    if (auto* r = std::get_if<OpResult>(&found)) return *r;

    GroupStore groups(ctx.core);
    UserStore users(ctx.core);
    QStringList added;
    QJsonArray results;
    for (const auto& id : ids) {
        // Unknown users and existing members are both skipped with result 0.
        const bool add = users.exists(id) && !groups.member(groupID, id);
        if (add) added.append(id);
        results.append(operationResult(id, add));
    }
    // Nobody to add is a success without tips or an event.
    if (added.isEmpty()) return OpResult::ok(results);
    // Counts just the users who would be added. The invitation is refused as a whole instead of
    // filling the free places: with two places left and three new users, nobody joins.
    if (groups.memberCount(groupID) + added.size() > GroupStore::kMaxMembers)
        return OpResult::fail(SDK_ERR_GROUP_FULL, QStringLiteral("the group is full"));

    // New members read the history from their invitation on.
    const auto newest = MessageStore(ctx.core).newest(MessageStore::groupThread(groupID), 0);
    // One record serves as the template; the loop below changes only the user id, so all the
    // invited users share the same join time and position.
    MemberRecord m;
    m.groupID = groupID;
    m.role = SDK_GROUP_MEMBER_ROLE_MEMBER;
    m.joinTime = Clock::instance().nowSecs();
    // Taken before the tips are added, so the invitation tips come after this position. If the
    // newest message has seq 41, joinSeq is 41; a thread without messages gives 0.
    m.joinSeq = newest ? newest->seq : 0;
    GroupNotice notice(ctx.core);
    SqlTransaction tx(ctx.core.database());
    if (!tx.active()) return groupServiceError();
    for (const auto& id : added) {
        m.userID = id;
        if (!groups.saveMember(m)) return groupServiceError();
    }
    // Read after the rows are saved, so the new members receive the tips and the event as well.
    const QStringList members = groups.memberIDs(groupID);
    const QJsonObject tips = notice.tipsElem(SDK_GROUP_TIPS_TYPE_INVITE, groupID, ctx.userID, added);
    if (!notice.addTips(groupID, ctx.userID, tips, members) || !tx.commit()) return groupServiceError();
    // Takes the operator and the member list from the tips, so both describe the same people.
    notice.addEvent(members, QStringLiteral("onMemberInvited"),
                    QJsonObject{{QStringLiteral("groupID"), groupID},
                                {QStringLiteral("opUser"), tips.value(QLatin1String("opMember"))},
                                {QStringLiteral("memberList"), tips.value(QLatin1String("memberList"))}});
    ctx.after([notice]() { notice.send(); });
    return OpResult::ok(results);
}

// The owner removes anyone but themself; an administrator removes ordinary members.
OpResult kick(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString groupID = a.text("groupID", 64, true);
    const QStringList ids = readUserIDs(a, "userIDList");
    // The text itself is dropped: it appears in neither the tips nor the event. The call can
    // matter only through the a.ok() test below.
    a.text("reason", 256);
    if (!a.ok()) return a.invalid();
    auto found = groupFor(ctx.core, groupID, ctx.userID, true);
    if (auto* r = std::get_if<OpResult>(&found)) return *r;
    const MemberRecord& self = *std::get<GroupContext>(found).self;
    if (!isOwnerOrAdmin(self))
        return groupNoPermission(QStringLiteral("only the owner or an administrator may remove members"));

    GroupStore groups(ctx.core);
    QStringList kicked;
    QJsonArray results;
    for (const auto& id : ids) {
        const auto target = groups.member(groupID, id);
        // Relies on the roles growing with rank: ordinary members are 200 and administrators 300,
        // so an administrator may remove a 200 but not another 300. The id test stops callers from
        // removing themselves.
        if (target && (id == ctx.userID || target->role >= self.role))
            return groupNoPermission(self.role == SDK_GROUP_MEMBER_ROLE_SUPER
                                         ? QStringLiteral("the owner cannot remove themself")
                                         : QStringLiteral("an administrator may remove ordinary members only"));
        // Ids that are not in the group get result 0 and do not stop the others.
        if (target) kicked.append(id);
        results.append(operationResult(id, target.has_value()));
    }
    if (kicked.isEmpty()) return OpResult::ok(results);

    // The removed members see the tips and the event too.
    const QStringList recipients = groups.memberIDs(groupID);
    GroupNotice notice(ctx.core);
    // Built while the removed members still have their rows; only the count has to wait.
    QJsonObject tips = notice.tipsElem(SDK_GROUP_TIPS_TYPE_KICKED, groupID, ctx.userID, kicked);
    SqlTransaction tx(ctx.core.database());
    if (!tx.active()) return groupServiceError();
    for (const auto& id : kicked)
        if (!groups.removeMember(groupID, id)) return groupServiceError();
    // Counted inside the transaction after the removals, so it is the new size: removing two of
    // five members gives 3.
    tips.insert(QStringLiteral("memberCount"), groups.memberCount(groupID));
    if (!notice.addTips(groupID, ctx.userID, tips, recipients) || !tx.commit()) return groupServiceError();
    notice.addEvent(recipients, QStringLiteral("onMemberKicked"),
                    QJsonObject{{QStringLiteral("groupID"), groupID},
                                {QStringLiteral("opUser"), tips.value(QLatin1String("opMember"))},
                                {QStringLiteral("memberList"), tips.value(QLatin1String("memberList"))}});
    ctx.after([notice]() { notice.send(); });
    return OpResult::ok(results);
}

// Any member but the owner (who transfers the group or dismisses it).
OpResult quit(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString groupID = a.text("groupID", 64, true);
    if (!a.ok()) return a.invalid();
    auto found = groupFor(ctx.core, groupID, ctx.userID, true);
    if (auto* r = std::get_if<OpResult>(&found)) return *r;
    // Keeps the group from being left without an owner.
    if (std::get<GroupContext>(found).self->role == SDK_GROUP_MEMBER_ROLE_SUPER)
        return groupNoPermission(QStringLiteral("the owner cannot quit; transfer or dismiss the group"));

    GroupStore groups(ctx.core);
    GroupNotice notice(ctx.core);
    // Built before the row goes, with the caller as both the operator and the member concerned.
    QJsonObject tips = notice.tipsElem(SDK_GROUP_TIPS_TYPE_QUIT, groupID, ctx.userID, {ctx.userID});
    SqlTransaction tx(ctx.core.database());
    if (!tx.active() || !groups.removeMember(groupID, ctx.userID)) return groupServiceError();
    // Read after the removal, unlike in kick, so the member who left is not among the recipients,
    // and the size of this list is the new member count.
    const QStringList members = groups.memberIDs(groupID);
    tips.insert(QStringLiteral("memberCount"), members.size());
    if (!notice.addTips(groupID, ctx.userID, tips, members) || !tx.commit()) return groupServiceError();
    ctx.after([notice]() { notice.send(); });
    return OpResult::ok();
}

// The owner makes a member an administrator (at most 10) or takes the role back.
OpResult setRole(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString groupID = a.text("groupID", 64, true);
    const QString userID = a.userID("userID");
    // A missing role becomes 0, which is neither allowed value, so the check below rejects it. The
    // owner role is within the range but is refused there too; ownership moves through
    // transferOwner.
    const int role = static_cast<int>(a.integer("role", 0, SDK_GROUP_MEMBER_ROLE_SUPER, 0));
    if (a.ok() && role != SDK_GROUP_MEMBER_ROLE_MEMBER && role != SDK_GROUP_MEMBER_ROLE_ADMIN)
        a.reject(QStringLiteral("role must be 200 or 300"));
    if (!a.ok()) return a.invalid();
    auto found = groupFor(ctx.core, groupID, ctx.userID, true);
    if (auto* r = std::get_if<OpResult>(&found)) return *r;
    if (std::get<GroupContext>(found).self->role != SDK_GROUP_MEMBER_ROLE_SUPER)
        return groupNoPermission(QStringLiteral("only the owner may change roles"));
    GroupStore groups(ctx.core);
    auto target = groups.member(groupID, userID);
    if (!target) return OpResult::fail(SDK_ERR_NOT_GROUP_MEMBER, QStringLiteral("not a group member: ") + userID);
    // The caller is the owner at this point, so this stops owners from demoting themselves.
    if (target->role == SDK_GROUP_MEMBER_ROLE_SUPER)
        return groupNoPermission(QStringLiteral("the owner's role cannot be changed"));
    // Repeating the current role is a success without tips. It also means that the limit check
    // below never meets a target who already is an administrator.
    if (target->role == role) return OpResult::ok();
    // The limit applies to promotions only, and whitelisted members are exempt from it. A count
    // equal to the limit already refuses, since the promotion would make one more.
    if (role == SDK_GROUP_MEMBER_ROLE_ADMIN && !target->whitelisted() &&
        groups.adminCount(groupID) >= GroupStore::kMaxAdmins)
        return OpResult::fail(SDK_ERR_GROUP_ADMIN_LIMIT, QStringLiteral("a group has at most 10 administrators"));

    target->role = role;
    const int tipsType =
        role == SDK_GROUP_MEMBER_ROLE_ADMIN ? SDK_GROUP_TIPS_TYPE_SET_ADMIN : SDK_GROUP_TIPS_TYPE_CANCEL_ADMIN;
    GroupNotice notice(ctx.core);
    SqlTransaction tx(ctx.core.database());
    if (!tx.active() || !groups.saveMember(*target)) return groupServiceError();
    // Built after the role is saved but before the commit, so a failure here still leaves the
    // stored role unchanged.
    const QJsonObject tips = notice.tipsElem(tipsType, groupID, ctx.userID, {userID});
    if (!notice.addTips(groupID, ctx.userID, tips, groups.memberIDs(groupID)) || !tx.commit())
        return groupServiceError();
    ctx.after([notice]() { notice.send(); });
    return OpResult::ok();
}

// A member's own name card; member custom fields ("whitelist") by the owner.
OpResult setMemberInfo(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString groupID = a.text("groupID", 64, true);
    const QString userID = a.userID("userID");
    // Presence is kept apart from the text, so an empty card can replace the old one.
    const bool hasCard = a.has("nameCard");
    const QString nameCard = a.displayText("nameCard", kMaxNameCard);
    const QJsonObject custom = readCustomInfo(a, "customInfo");
    if (a.ok() && !hasCard && custom.isEmpty()) a.reject(QStringLiteral("nothing to change"));
    if (!a.ok()) return a.invalid();
    auto found = groupFor(ctx.core, groupID, ctx.userID, true);
    if (auto* r = std::get_if<OpResult>(&found)) return *r;
    const MemberRecord& self = *std::get<GroupContext>(found).self;
    // The two rights are separate: a card needs the member's own request and custom fields need
    // the owner's. A request with both therefore passes only for owners editing their own entry.
    if (hasCard && userID != ctx.userID) return groupNoPermission(QStringLiteral("only the member may set a name card"));
    if (!custom.isEmpty() && self.role != SDK_GROUP_MEMBER_ROLE_SUPER)
        return groupNoPermission(QStringLiteral("only the owner may change member fields"));
    GroupStore groups(ctx.core);
    // For the caller's own entry the record already loaded is copied, which saves a query.
    auto target = userID == ctx.userID ? std::optional<MemberRecord>(self) : groups.member(groupID, userID);
    if (!target) return OpResult::fail(SDK_ERR_NOT_GROUP_MEMBER, QStringLiteral("not a group member: ") + userID);
    if (hasCard) target->nameCard = nameCard;
    if (!mergeCustomInfo(target->customInfo, custom))
        return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: too many custom fields"));
    // A single row changes and no tips or event are made, so there is no transaction and nothing
    // is sent to the group.
    if (!groups.saveMember(*target)) return groupServiceError();
    return OpResult::ok();
}
}  // namespace

// Makes the handlers reachable by name. setRole is registered as group.setMemberRole, so the
// request name and the function name differ there.
void addGroupMemberOps(OpTable& ops) {
    ops.add(QStringLiteral("group.invite"), &invite);
    ops.add(QStringLiteral("group.kick"), &kick);
    ops.add(QStringLiteral("group.quit"), &quit);
    ops.add(QStringLiteral("group.setMemberRole"), &setRole);
    ops.add(QStringLiteral("group.setMemberInfo"), &setMemberInfo);
}

}  // namespace velora::devserver
