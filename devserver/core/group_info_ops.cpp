// The group's profile (name, notice, introduction, avatar, mute-all, custom
// fields), the owner transfer and the dismissal.
#include "devserver/core/chat_core.h"
#include "devserver/core/group_notice.h"
#include "devserver/core/group_ops.h"
#include "devserver/core/sql.h"
#include "platform/chat_sdk/sdk_codes.h"

namespace velora::devserver {

namespace {

// Changes the text property `field` when the request names it; records the change.
void changeText(OpArgs& a, const char* key, int maxLength, TextLines lines, int type, QString& field,
                QJsonArray& changes) {
    // An absent key means no change, which differs from a key that is present with an empty text.
    if (!a.has(key)) return;
    const QString value = a.displayText(key, maxLength, lines);
    // After a bad argument no further field is changed, and a value equal to the current one is
    // not recorded, so it causes no notice.
    if (!a.ok() || value == field) return;
    field = value;
    changes.append(GroupNotice::change(type, {}, value));
}

OpResult setInfo(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString groupID = a.text("groupID", 64, true);
    const QString type = a.text("groupType", 32);
    // The type is accepted only to be compared; it is never changed here.
    if (a.ok() && !type.isEmpty() && type != QLatin1String(SDK_GROUP_TYPE_WORK))
        a.reject(QStringLiteral("groupType must be Work"));
    const QJsonObject custom = readCustomInfo(a, "customInfo");
    const bool hasMute = a.has("isAllMuted");
    const bool allMuted = a.flag("isAllMuted");
    // Flags are tested by presence, so isAllMuted = false counts as a change request, while a
    // request with only a groupID is refused.
    if (a.ok() && custom.isEmpty() && !hasMute && !a.has("groupName") && !a.has("notification") &&
        !a.has("introduction") && !a.has("faceUrl"))
        a.reject(QStringLiteral("nothing to change"));
    if (!a.ok()) return a.invalid();

    // Returns either a ready failure or the group with the caller's membership. The code below
    // dereferences self without a test, so it relies on that membership being filled in.
    auto found = groupFor(ctx.core, groupID, ctx.userID, true);
    if (auto* r = std::get_if<OpResult>(&found)) return *r;
    // The names refer into `found`, so the edits below change this in-memory group and reach the
    // database only through saveGroup.
    auto& [group, self] = std::get<GroupContext>(found);
    if (!isOwnerOrAdmin(*self))
        return groupNoPermission(QStringLiteral("only the owner or an administrator may change the group"));

    QJsonArray changes;
    changeText(a, "groupName", kGroupMaxName, TextLines::One, SDK_GROUP_INFO_CHANGE_TYPE_NAME, group.name, changes);
    changeText(a, "introduction", kGroupMaxText, TextLines::Many, SDK_GROUP_INFO_CHANGE_TYPE_INTRODUCTION,
               group.introduction, changes);
    changeText(a, "notification", kGroupMaxText, TextLines::Many, SDK_GROUP_INFO_CHANGE_TYPE_NOTIFICATION,
               group.notification, changes);
    changeText(a, "faceUrl", kGroupMaxUrl, TextLines::One, SDK_GROUP_INFO_CHANGE_TYPE_FACE, group.faceUrl, changes);
    // Second check, because changeText reads its arguments only now and may have rejected one.
    // Fields already changed in memory are simply dropped.
    if (!a.ok()) return a.invalid();
    // Without hasMute, a request that leaves the flag out would be taken as false and unmute the
    // group.
    if (hasMute && allMuted != group.allMuted) {
        group.allMuted = allMuted;
        changes.append(GroupNotice::change(SDK_GROUP_INFO_CHANGE_TYPE_SHUT_UP_ALL, {}, {}, allMuted));
    }
    QJsonObject merged = group.customInfo;
    if (!mergeCustomInfo(merged, custom))
        return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: too many custom fields"));
    // Compares the request with the old fields, so it has to run before the merged object is
    // stored in the group. With {"a":"1"} stored and {"a":"1","b":"2"} requested, only "b" is
    // recorded, as a missing key never equals a text.
    for (auto it = custom.begin(); it != custom.end(); ++it)
        if (group.customInfo.value(it.key()) != it.value())
            changes.append(GroupNotice::change(SDK_GROUP_INFO_CHANGE_TYPE_CUSTOM, it.key(), it.value().toString()));
    group.customInfo = merged;
    // A request that repeats the current values succeeds without a write, tips or an event.
    if (changes.isEmpty()) return OpResult::ok();

    GroupStore groups(ctx.core);
    GroupNotice notice(ctx.core);
    const QStringList members = groups.memberIDs(groupID);
    // The group row and the tips about it are committed together, so the tips cannot announce a
    // change that was not saved.
    SqlTransaction tx(ctx.core.database());
    if (!tx.active() || !groups.saveGroup(group)) return groupServiceError();
    const QJsonObject tips =
        notice.tipsElem(SDK_GROUP_TIPS_TYPE_GROUP_INFO_CHANGE, groupID, ctx.userID, {}, changes);
    if (!notice.addTips(groupID, ctx.userID, tips, members) || !tx.commit()) return groupServiceError();
    // Add the event before the line below copies the notice, otherwise the copy that is sent lacks
    // it.
    notice.addEvent(members, QStringLiteral("onGroupInfoChanged"),
                    QJsonObject{{QStringLiteral("groupID"), groupID}, {QStringLiteral("changeInfoList"), changes}});
    ctx.after([notice]() { notice.send(); });
    return OpResult::ok();
}

OpResult transferOwner(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString groupID = a.text("groupID", 64, true);
    const QString newOwner = a.userID("userID");
    if (!a.ok()) return a.invalid();
    auto found = groupFor(ctx.core, groupID, ctx.userID, true);
    if (auto* r = std::get_if<OpResult>(&found)) return *r;
    auto& [group, self] = std::get<GroupContext>(found);
    // Stricter than setInfo: administrators are turned away here.
    if (self->role != SDK_GROUP_MEMBER_ROLE_SUPER)
        return groupNoPermission(QStringLiteral("only the owner may transfer the group"));
    // Without this the transfer would change nothing yet still announce a new owner.
    if (newOwner == ctx.userID)
        return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: already the owner"));
    GroupStore groups(ctx.core);
    auto target = groups.member(groupID, newOwner);
    if (!target) return OpResult::fail(SDK_ERR_NOT_GROUP_MEMBER, QStringLiteral("the new owner is not a member"));

    // Ownership is recorded twice, as the member's role and as group.owner, so three rows change
    // together: the old owner drops to an ordinary member, the target gets the owner role and the
    // group names the new owner. Saving only some of them would leave the two records in conflict.
    MemberRecord oldOwner = *self;
    oldOwner.role = SDK_GROUP_MEMBER_ROLE_MEMBER;
    target->role = SDK_GROUP_MEMBER_ROLE_SUPER;
    group.owner = newOwner;
    const QJsonArray changes{GroupNotice::change(SDK_GROUP_INFO_CHANGE_TYPE_OWNER, {}, newOwner)};
    GroupNotice notice(ctx.core);
    const QStringList members = groups.memberIDs(groupID);
    SqlTransaction tx(ctx.core.database());
    if (!tx.active() || !groups.saveMember(oldOwner) || !groups.saveMember(*target) || !groups.saveGroup(group))
        return groupServiceError();
    const QJsonObject tips =
        notice.tipsElem(SDK_GROUP_TIPS_TYPE_GROUP_INFO_CHANGE, groupID, ctx.userID, {}, changes);
    if (!notice.addTips(groupID, ctx.userID, tips, members) || !tx.commit()) return groupServiceError();
    notice.addEvent(members, QStringLiteral("onGroupInfoChanged"),
                    QJsonObject{{QStringLiteral("groupID"), groupID}, {QStringLiteral("changeInfoList"), changes}});
    ctx.after([notice]() { notice.send(); });
    return OpResult::ok();
}

OpResult dismiss(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString groupID = a.text("groupID", 64, true);
    if (!a.ok()) return a.invalid();
    auto found = groupFor(ctx.core, groupID, ctx.userID, true);
    if (auto* r = std::get_if<OpResult>(&found)) return *r;
    if (std::get<GroupContext>(found).self->role != SDK_GROUP_MEMBER_ROLE_SUPER)
        return groupNoPermission(QStringLiteral("only the owner may dismiss the group"));
    GroupStore groups(ctx.core);
    // The recipients and the caller's member info are collected before the group is dismissed, so
    // the event does not depend on what is left of the membership afterwards.
    const QStringList members = groups.memberIDs(groupID);
    const QJsonObject opUser = groups.memberInfoJson(groupID, ctx.userID);
    SqlTransaction tx(ctx.core.database());
    if (!tx.active() || !groups.dismiss(groupID) || !tx.commit()) return groupServiceError();
    GroupNotice notice(ctx.core);
    // Members learn of the end through this event alone; no tips are added to the thread.
    notice.addEvent(members, QStringLiteral("onGroupDismissed"),
                    QJsonObject{{QStringLiteral("groupID"), groupID}, {QStringLiteral("opUser"), opUser}});
    ctx.after([notice]() { notice.send(); });
    return OpResult::ok();
}
}  // namespace

// Called with the operation table at start-up; the handlers are not visible outside this file, so
// this is their one way out.
void addGroupInfoOps(OpTable& ops) {
    ops.add(QStringLiteral("group.setInfo"), &setInfo);
    ops.add(QStringLiteral("group.transferOwner"), &transferOwner);
    ops.add(QStringLiteral("group.dismiss"), &dismiss);
}

}  // namespace velora::devserver
