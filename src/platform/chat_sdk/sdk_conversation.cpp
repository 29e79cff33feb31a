/*
 * Turns the service's JSON answers into conversation records, from a page down through its
 * conversations to their mentions and last message. Each fromJson builds a fresh value from its
 * object alone and keeps no state, so the converters can be passed around as plain function
 * pointers.
 */
#include "platform/chat_sdk/sdk_conversation.h"

#include "platform/chat_sdk/sdk_json_util.h"

namespace velora {

SdkGroupAtInfo SdkGroupAtInfo::fromJson(const QJsonObject& o) {
    return {SdkJson::integer(o, "seq"), SdkJson::int32(o, "atType")};
}

SdkConversation SdkConversation::fromJson(const QJsonObject& o) {
    SdkConversation c;
    c.conversationID = SdkJson::str(o, "conversationID");
    c.type = SdkJson::int32(o, "type");
    c.userID = SdkJson::str(o, "userID");
    c.groupID = SdkJson::str(o, "groupID");
    c.showName = SdkJson::str(o, "showName");
    c.faceUrl = SdkJson::str(o, "faceUrl");
    const QJsonValue last = o.value(QLatin1String("lastMessage"));
    // Null or absent leaves lastMessage empty, so a conversation without messages differs from one
    // holding a blank message.
    if (last.isObject()) c.lastMessage = SdkMessage::fromJson(last.toObject());
    c.unreadCount = SdkJson::int32(o, "unreadCount");
    c.isPinned = SdkJson::boolean(o, "isPinned");
    c.draftText = SdkJson::str(o, "draftText");
    // Only a JSON number sets the timestamp; null or absent keeps it empty, which means no draft,
    // rather than a draft at time 0.
    if (o.value(QLatin1String("draftTimestamp")).isDouble()) c.draftTimestamp = SdkJson::optInteger(o, "draftTimestamp");
    c.recvOpt = SdkJson::int32(o, "recvOpt");
    c.groupAtInfoList = SdkJson::list(o, "groupAtInfoList", &SdkGroupAtInfo::fromJson);
    c.c2cReadTimestamp = SdkJson::integer(o, "c2cReadTimestamp");
    c.groupReadSequence = SdkJson::integer(o, "groupReadSequence");
    return c;
}

SdkConversationResult SdkConversationResult::fromJson(const QJsonObject& o) {
    SdkConversationResult r;
    r.nextSeq = SdkJson::str(o, "nextSeq");
    // A page that doesn't say counts as the last, so a caller paging until isFinished stops
    // instead of asking forever.
    r.isFinished = o.contains(QLatin1String("isFinished")) ? SdkJson::boolean(o, "isFinished") : true;
    r.conversationList = SdkJson::list(o, "conversationList", &SdkConversation::fromJson);
    return r;
}

}  // namespace velora
