#pragma once

#include "domain/chat/chat_message.h"
#include "features/chat/presentation/chat_history/providers/chat_history_state.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QList>
#include <QString>

namespace velora {

class ProviderContainer;

// The searchable, filterable history of one conversation, read page by page
// from the messages the chat SDK keeps on this device.
//
// Every change of the filter, the member or the keyword starts a new query:
// an answer that arrives for an older query is dropped, and a fresh search
// asked for while a request ran is run as soon as that request ends.
class ChatHistory : public Notifier<ChatHistoryState> {
    Q_OBJECT
public:
    static constexpr int kPageSize = 20;
    static inline const QString kEmptyConversationError = QStringLiteral("会话ID为空");
    static inline const QString kSearchFailedError = QStringLiteral("搜索失败，请稍后重试");
    static inline const QString kSearchErrorPrefix = QStringLiteral("搜索出错: ");

    explicit ChatHistory(QString conversationID, QObject* parent = nullptr);

    const QString& conversationID() const { return conversationID_; }

    // Only stores the keyword; the pages start the search themselves.
    void setSearchKeyword(QString keyword);
    // Resets the list, the page and the member, then searches from page 0.
    void setFilterType(FilterType filter);
    // The `member` filter for this member; resets the list and searches.
    void setSelectedMember(QString userID, QString displayName);
    // The next page, unless a request runs or no page is left.
    QCoro::Task<> loadMore();
    // clear: page 0, replacing the list; otherwise the page `currentPage`,
    // appended. While fewer than a page of hits are kept and more exist, the
    // following pages are read at once.
    QCoro::Task<> searchMessages(bool clear = false);

    // The SDK message types of a filter; empty means every type.
    static QList<int> getMessageType(FilterType filter);
    // Whether a message really carries what the filter asks for.
    static bool fitsFilter(FilterType filter, const ChatMessage& message);

private:
    void queryChanged() { ++query_; }

    QString conversationID_;
    quint64 query_ = 0;   // advances with every filter, member or keyword change
    bool rerun_ = false;  // a search from page 0 was asked for while a request ran
};

// One member per conversation id, alive only while a page watches it: every
// opening of a history page starts afresh.
inline const ProviderFamily<ChatHistory> chatHistoryProvider{
    QStringLiteral("chatHistoryProvider"),
    [](ProviderContainer&, const QString& conversationID) { return new ChatHistory(conversationID); },
    ProviderOptions{.keepAlive = false}};

}  // namespace velora
