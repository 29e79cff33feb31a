#pragma once

#include "domain/chat/chat_message.h"
#include "features/search/presentation/widgets/search_result_items.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;

namespace velora {

class ProviderContainer;
class TappableRow;

// What the message search page of one conversation is opened with.
struct SearchMessagesParams {
    QString conversationID;
    std::optional<QString> conversationName;
    bool isGroupChat = false;
    std::optional<QString> faceUrl;
    QList<ChatMessage> messages;  // the hits, in the order the search gave them
    QString keyword;
};

// Every case-insensitive occurrence of the keyword, left to right and not
// overlapping, as a marked run cut from the unchanged text (each keeps its
// own letter case); an empty keyword marks nothing.
QList<TextRun> markKeyword(const QString& text, const QString& keyword);
// What a result row shows of a message's text: the whole text up to
// kMaxRowTextUnits units; of a longer one, that many units from a little
// before the keyword's first occurrence (or from the start), with "…" where
// it was cut.
inline constexpr qsizetype kMaxRowTextUnits = 1000;
QString searchRowText(const QString& text, const QString& keyword);
// The runs as rich text for a label: every run escaped, the marked ones
// orange and bold, line breaks kept.
QString markedHtml(const QList<TextRun>& runs);
// The sender's nickname whenever the message carries one (an empty one
// too), else the sender id, else the empty text.
QString searchSenderName(const ChatMessage& message);

// The hits of the global search in one conversation: an entry that opens the
// chat, then one row per message; a row opens the chat at its message.
class SearchMessagesPage : public QWidget {
    Q_OBJECT
public:
    SearchMessagesPage(ProviderContainer* container, SearchMessagesParams params, QWidget* parent = nullptr);

    const SearchMessagesParams& params() const { return params_; }
    QLabel* titleLabel() const { return title_; }
    TappableRow* conversationEntry() const { return entry_; }
    const QList<TappableRow*>& messageRows() const { return rows_; }
    // The content label of each row, in the rows' order.
    const QList<QLabel*>& contentLabels() const { return contents_; }

    // Opens the chat at its newest messages.
    QCoro::Task<> openConversation();
    // Opens the chat at the message of row `index` (from 0), its chat state emptied first.
    QCoro::Task<> openMessage(int index);

private:
    QWidget* buildEntry();
    TappableRow* buildRow(int index, const ChatMessage& message);
    // Lists the conversation when it is not (the chat page would leave for
    // the list otherwise); false when the page went away meanwhile.
    QCoro::Task<bool> ensureListed();

    QPointer<ProviderContainer> container_;
    SearchMessagesParams params_;
    QLabel* title_ = nullptr;
    TappableRow* entry_ = nullptr;
    QList<TappableRow*> rows_;
    QList<QLabel*> contents_;
};

}  // namespace velora
