/*
 * Builds read receipts and pages of group readers from the service's JSON, field by field through
 * the SdkJson helpers.
 */
#include "platform/chat_sdk/sdk_receipt.h"

#include "platform/chat_sdk/sdk_json_util.h"

namespace velora {

SdkMessageReceipt SdkMessageReceipt::fromJson(const QJsonObject& o) {
    SdkMessageReceipt r;
    r.msgID = SdkJson::str(o, "msgID");
    r.userID = SdkJson::str(o, "userID");
    r.groupID = SdkJson::str(o, "groupID");
    r.readCount = SdkJson::int32(o, "readCount");
    r.unreadCount = SdkJson::int32(o, "unreadCount");
    r.isPeerRead = SdkJson::boolean(o, "isPeerRead");
    r.timestamp = SdkJson::integer(o, "timestamp");
    return r;
}

SdkGroupMessageReadMemberList SdkGroupMessageReadMemberList::fromJson(const QJsonObject& o) {
    SdkGroupMessageReadMemberList l;
    l.memberInfoList = SdkJson::list(o, "memberInfoList", &SdkGroupMemberInfo::fromJson);
    l.nextSeq = SdkJson::integer(o, "nextSeq");
    // An absent flag counts as finished, so an answer with only a member list and nextSeq 5 reads
    // as the last page, and a caller that pages until isFinished stops there.
    l.isFinished = o.contains(QLatin1String("isFinished")) ? SdkJson::boolean(o, "isFinished") : true;
    return l;
}

}  // namespace velora
