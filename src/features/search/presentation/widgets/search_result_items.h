#pragma once

#include "features/search/presentation/providers/search_state.h"

#include <QAbstractListModel>
#include <QListView>
#include <QScrollBar>
#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStyledItemDelegate>
#include <QWidget>

#include <optional>

namespace velora {

class ConversationNotifier;

// One piece of a row text: plain or in the highlight style.
struct TextRun {
    QString text;
    bool highlighted = false;
    bool operator==(const TextRun&) const = default;
};

// The first occurrence of the keyword (case ignored) in the unchanged text
// as its own run; the whole text as one plain run without an occurrence.
QList<TextRun> plainHighlightRuns(const QString& text, const QString& keyword);
// A highlighter's HTML as runs: the text of every highlight span as a
// highlighted run, tags removed, entities decoded. Never interpreted as rich
// text, so a message's own angle brackets show as typed.
QList<TextRun> spanHighlightRuns(const QString& html);

// Row texts.
QString sectionHeaderText(const QString& title, int count);
// "fullRemark（short）" or the short name (nickname, else user id).
QString contactSearchTitle(const Contact& contact);
QString conversationSearchTitle(const MessageSearchResultItem& item);
// "<n>条相关聊天记录" for several hits, else the snippet's runs (or the message text).
QList<TextRun> conversationSearchSubtitle(const MessageSearchResultItem& item);

// Where a hit leads.
QString contactHitLocation(const Contact& contact, bool fromOverlay);
QString groupHitLocation(const Group& group);
// The located chat for a conversation with exactly one loaded hit; nothing otherwise.
std::optional<QString> oneHitChatLocation(const MessageSearchResultItem& item, const QString& keyword);
QString searchMessagesLocation(const MessageSearchResultItem& item, const QString& keyword);
QString addFriendLocation(const QString& keyword);

// Opens a conversation hit from `from`'s router: a single hit as the located
// chat, once the conversation list holds the conversation (the chat page
// leaves for the list otherwise); several hits as the message search page
// with the hits as extra data.
QCoro::Task<> openConversationHit(QPointer<QWidget> from, QPointer<ConversationNotifier> conversations,
                                  MessageSearchResultItem item, QString keyword);

// The overlay's (and the search page's) rows in one list: the add-friend
// search row, a divider, a progress row, and the three sections with their
// headers.
class SearchResultsModel : public QAbstractListModel {
    Q_OBJECT
public:
    enum class Kind { webSearch, divider, progress, header, contact, group, conversation };
    enum Role { KindRole = Qt::UserRole + 1 };
    struct Row {
        Kind kind;
        qsizetype index = -1;  // into the state's list of its kind
        QString text = {};     // header text
    };

    explicit SearchResultsModel(int maxConversations, QObject* parent = nullptr)
        : QAbstractListModel(parent), maxConversations_(maxConversations) {}

    // The search page's arrangement: the server search row only in the
    // scopes that look for people, each section only in its scopes, no
    // divider, and a progress row at the end while more conversations wait.
    void setPageLayout(bool page) { pageLayout_ = page; }
    void setSearchState(const SearchState& state);
    const SearchState& searchState() const { return state_; }
    const Row* rowAt(int row) const;

    int rowCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role) const override;

private:
    int maxConversations_;
    bool pageLayout_ = false;
    SearchState state_;
    QList<Row> rows_;
};

// Opens what a row of `state` leads to from `from`'s router: the add-friend
// search, a contact (from the overlay with "from=conversation"), a group or a
// conversation hit. Headers, dividers and progress rows open nothing.
bool opensHit(SearchResultsModel::Kind kind);
void openSearchRow(QPointer<QWidget> from, QPointer<ConversationNotifier> conversations, SearchResultsModel::Row row,
                   const SearchState& state, bool fromOverlay);

// Shows `state` in `list` through `model`, keeping the place the list was
// scrolled to while the keyword and the scope stay (a new page of hits, a
// finished search); a new search starts at the top.
void showKeepingScroll(QListView* list, SearchResultsModel* model, const SearchState& state);

// The share of the scroll range at which the next conversations load.
inline constexpr double kLoadMoreConversationsAt = 0.8;
// Whether a list scrolled to `value` of `bar` is far enough down for the next
// page of conversation hits (a list that fits its view is), and `state` has
// one that is not loading already.
bool wantsMoreConversations(const QScrollBar* bar, int value, const SearchState& state);

// Paints every row kind of SearchResultsModel; `compact` for the overlay.
class SearchResultDelegate : public QStyledItemDelegate {
    Q_OBJECT
public:
    explicit SearchResultDelegate(const SearchResultsModel* model, bool compact, QObject* parent = nullptr)
        : QStyledItemDelegate(parent), model_(model), compact_(compact) {}

    void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;
    QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;

private:
    const SearchResultsModel* model_;
    bool compact_;
};

}  // namespace velora
