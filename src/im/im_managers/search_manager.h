#pragma once

#include "platform/chat_sdk/sdk_search.h"

#include <QCoroTask>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora {

class ChatMessage;

// Keyword search over the messages stored for the signed-in user, and the
// result lines of the search views. Never throws: failures are logged once and
// give nothing.
class SearchManager {
public:
    struct LocalSearchOptions {
        std::optional<QString> conversationID = {};
        QList<int> messageTypeList = {};
        int pageIndex = 0;
        qint64 searchTimePeriod = 0;
        qint64 searchTimePosition = 0;
        QStringList userIDList = {};
    };

    static inline const QString highlightColor = QStringLiteral("#FF6B00");

    // Every search below answers without revoked messages: whatever the
    // service returns, a revoked message's text shows in no search.
    static QCoro::Task<std::optional<SdkMessageSearchResult>> searchLocalMessages(QStringList keywordList,
                                                                                  int pageSize,
                                                                                  LocalSearchOptions options);
    static QCoro::Task<std::optional<SdkMessageSearchResult>> searchAllMessages(QStringList keywordList,
                                                                                int pageIndex);
    static QCoro::Task<std::optional<SdkMessageSearchResult>> searchConversationMessages(
        QString conversationID, QStringList keywordList, int pageIndex, int pageSize);

    // Takes the revoked messages out of a search answer, with their counts:
    // the hits of their conversation and, in one conversation, the total;
    // a conversation left without hits leaves the answer.
    static void dropRevoked(SdkMessageSearchResult& result, bool oneConversation);

    // The text as HTML: every piece escaped, every keyword hit (literal, case
    // ignored) wrapped in the highlight span. Overlapping hits form one span;
    // a hit shows the keyword's own case.
    static QString highlightKeywords(const QStringList& keywordList, const QString& text);
    // The plain text around the first hit, at most 50 UTF-16 units plus "..."
    // marks; a cut never splits a surrogate pair.
    static QString createMessageSnippet(const QStringList& keywordList, const ChatMessage& message);
};

}  // namespace velora
