#pragma once

#include "platform/chat_sdk/sdk_message.h"

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora {

// A search over the messages the user can see. An empty keyword list with
// type or sender filters selects by those alone; messageTypeList empty = all
// types; no conversationID = all conversations; searchTimePosition T with
// searchTimePeriod P selects [T - P, T] (0/0 = no limit). pageIndex from 0.
struct SdkMessageSearchParam {
    QStringList keywordList;
    int keywordListMatchType = 0;
    QStringList senderUserIDList;
    QList<int> messageTypeList;
    std::optional<QString> conversationID;
    qint64 searchTimePosition = 0;
    qint64 searchTimePeriod = 0;
    int pageSize = 0;
    int pageIndex = 0;

    QJsonObject toJson() const;
};

// Hits of one conversation. In the all-conversations mode messageList holds
// the hit only when messageCount is 1.
struct SdkMessageSearchResultItem {
    QString conversationID;
    int messageCount = 0;
    QList<SdkMessage> messageList;

    static SdkMessageSearchResultItem fromJson(const QJsonObject& o);
};

// totalCount: conversations with hits (all conversations) or hits (one
// conversation).
struct SdkMessageSearchResult {
    int totalCount = 0;
    QList<SdkMessageSearchResultItem> messageSearchResultItems;

    static SdkMessageSearchResult fromJson(const QJsonObject& o);
};

}  // namespace velora
