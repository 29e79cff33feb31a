/*
 * Turns a message search into the JSON the service takes and its answer back into nested results:
 * the result reads its items, and each item reads its messages.
 */
#include "platform/chat_sdk/sdk_search.h"

#include "platform/chat_sdk/sdk_json_util.h"

namespace velora {

QJsonObject SdkMessageSearchParam::toJson() const {
    QJsonArray types;
    for (int t : messageTypeList) types.append(t);
    QJsonObject o{{QStringLiteral("keywordList"), SdkJson::fromStrings(keywordList)},
                  {QStringLiteral("keywordListMatchType"), keywordListMatchType},
                  {QStringLiteral("senderUserIDList"), SdkJson::fromStrings(senderUserIDList)},
                  {QStringLiteral("messageTypeList"), types},
                  {QStringLiteral("searchTimePosition"), searchTimePosition},
                  {QStringLiteral("searchTimePeriod"), searchTimePeriod},
                  {QStringLiteral("pageSize"), pageSize},
                  {QStringLiteral("pageIndex"), pageIndex}};
    // Only this key depends on its field being set; the others go out even when they are zero or
    // empty, so the key's absence is what tells a search of all conversations apart.
    if (conversationID) o.insert(QStringLiteral("conversationID"), *conversationID);
    return o;
}

SdkMessageSearchResultItem SdkMessageSearchResultItem::fromJson(const QJsonObject& o) {
    // Filled by position: the values must stay in the order in which the struct declares its
    // fields.
    return {SdkJson::str(o, "conversationID"), SdkJson::int32(o, "messageCount"),
            SdkJson::list(o, "messageList", &SdkMessage::fromJson)};
}

SdkMessageSearchResult SdkMessageSearchResult::fromJson(const QJsonObject& o) {
    return {SdkJson::int32(o, "totalCount"),
            SdkJson::list(o, "messageSearchResultItems", &SdkMessageSearchResultItem::fromJson)};
}

}  // namespace velora
