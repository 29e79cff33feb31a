/*
 * Sets or lifts a member's mute and tells the group about it. The target and the operator are
 * checked first, then the changed member record and the tips message are stored in one
 * transaction. Events go out only after the commit, so a storage failure announces nothing.
 */
#include "devserver/core/group_mute.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/group_notice.h"
#include "devserver/core/group_ops.h"
#include "devserver/core/sql.h"
#include "platform/chat_sdk/sdk_codes.h"

namespace velora::devserver {

OpResult setGroupMemberMuteUntil(ChatCore& core, const QString& groupID, const QString& userID, qint64 muteUntil,
                                 const QString& operatorID) {
    if (muteUntil < 0) return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: muteUntil"));
    auto found = groupFor(core, groupID, userID, true);
    if (auto* r = std::get_if<OpResult>(&found)) return *r;
    auto& [group, target] = std::get<GroupContext>(found);
    const QString op = operatorID.isEmpty() ? group.owner : operatorID;
    GroupStore groups(core);
    if (!groups.member(groupID, op))
        return OpResult::fail(SDK_ERR_NOT_GROUP_MEMBER, QStringLiteral("the operator is not a member"));
    // Setting the time that is already stored succeeds without writing anything or posting another
    // tips message.
    if (target->muteUntil == muteUntil) return OpResult::ok();
    target->muteUntil = muteUntil;
    // The change names the mute's length from now (0 when lifted or already over).
    const qint64 muteTime = std::max<qint64>(0, muteUntil - Clock::instance().nowSecs());
    // With the clock at 1000, a muteUntil of 1600 gives a muteTime of 600, while 0 or 900 gives 0.
    const QJsonArray memberChanges{
        QJsonObject{{QStringLiteral("userID"), userID}, {QStringLiteral("muteTime"), muteTime}}};
    GroupNotice notice(core);
    SqlTransaction tx(core.database());
    if (!tx.active() || !groups.saveMember(*target)) return groupServiceError();
    const QJsonObject tips =
        notice.tipsElem(SDK_GROUP_TIPS_TYPE_MEMBER_INFO_CHANGE, groupID, op, {userID}, {}, memberChanges);
    if (!notice.addTips(groupID, op, tips, groups.memberIDs(groupID)) || !tx.commit()) return groupServiceError();
    notice.send();
    return OpResult::ok();
}

}  // namespace velora::devserver
