#pragma once

// The message area of the desktop chat page: the conversation's messages as
// a reversed list (newest at the bottom), older pages loaded near the top
// (and, in a located window that ends before the newest message, newer pages
// near the bottom), arrivals held back while the user reads further up, scrolls to a target
// message, and the chips over the list (quote return, bottom / new messages,
// the jump queue through the messages that mention me and the first unread).
//
// Rows: shown = messages − held back. Row r < shown holds the message at
// position shown − 1 − r of the ascending list; row shown is the loading row
// while the state has more history. Every scroll and visibility test uses
// this one mapping.

#include "features/chat/presentation/providers/chat_state.h"
#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "platform/async/liveness.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>
#include <utility>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace velora {

class ChatNotifier;
class MessageListModel;
class PositionedList;
class ProviderContainer;

struct JumpQueueItem {
    JumpQueueItemType type = JumpQueueItemType::at;
    QString messageId;
    qint64 timestamp = 0;  // seconds
    bool operator==(const JumpQueueItem&) const = default;
};

class DesktopMessageList : public QWidget {
    Q_OBJECT
public:
    static constexpr qint64 kTimeGapSeconds = 299;  // neighbours further apart get a time header
    static constexpr qint64 kOriginCheckMs = 2000;
    static constexpr qint64 kAtHighlightMs = 2000;
    static inline const QString kRetry = QStringLiteral("重试");
    static inline const QString kUnreadDividerText = QStringLiteral("以下为新消息");
    static inline const QString kBackToQuote = QStringLiteral("回到引用位置");
    static inline const QString kBackToBottom = QStringLiteral("回到底部");
    static inline const QString kNewMessagesSuffix = QStringLiteral("条新消息");
    static inline const QString kSomeoneAtMe = QStringLiteral("有人@我");
    static inline const QString kLocateFailed = QStringLiteral("消息定位失败，消息可能已被删除");

    DesktopMessageList(ProviderContainer* container, QString conversationID, QWidget* parent = nullptr);
    ~DesktopMessageList() override;

    // Another conversation: the old one's state is forgotten, the new one watched.
    void setConversation(const QString& conversationID);
    // Held back 0, at bottom, no pending target, no jump, no highlight.
    void resetLocalState();
    // The owner's part of every message row: taps, menu, selection state.
    using BubbleDecorator = std::function<void(const ChatMessage&, MessageBubble::Inputs&)>;
    void setBubbleDecorator(BubbleDecorator decorator) { decorator_ = std::move(decorator); }
    // Builds the live rows again (what the decorator gives them changed).
    void refreshRows();
    // Sets the highlight on the rows already built, where it fades out.
    void refreshHighlights();
    // Whether the page is on screen for the post-frame and delayed steps.
    void setActive(bool active) { active_ = active; }

    // Built once per conversation setup after the messages were loaded.
    void buildJumpQueue();
    // After a send the unread divider is no longer a place to jump to.
    void dropUnreadDividerItems();
    // After an own send: the held-back arrivals come in, the divider is no
    // longer a jump target, and the list goes to the newest message.
    void revealNewest();
    // Locates a message (search hit, pinned message); on failure the toast
    // and then the bottom.
    QCoro::Task<> handleLocateMessage(QString messageId, std::optional<QString> keyword);
    // Asked first when a locate fails; true when it told the user itself (no toast then).
    void setLocateFailureHandler(std::function<bool(const QString&)> handler) { locateFailed_ = std::move(handler); }

    void scrollToBottom();
    // The person's page move: older messages (-1, as PageUp) or newer ones (1).
    void scrollByPage(int pages);
    void scrollToMessage(const QString& messageId);
    void handleJumpQueueNext();
    // Forgets the scroll target a later build would go to.
    void clearScrollTarget();

    static bool shouldShowTime(const ChatMessage& message, const ChatMessage& older);

    // For the owner and tests.
    PositionedList* list() const { return list_; }
    MessageListModel* model() const { return model_; }
    QWidget* errorView() const { return errorView_; }
    QWidget* emptyView() const { return emptyView_; }
    QPushButton* retryButton() const { return retry_; }
    QPushButton* bottomChip() const { return bottomChip_; }
    QPushButton* quoteChip() const { return quoteChip_; }
    QPushButton* jumpChip() const { return jumpChip_; }
    int pendingNewMessageCount() const { return pendingNewMessageCount_; }
    bool isAtBottom() const { return isAtBottom_; }
    bool isPageLoading() const { return isPageLoading_; }
    // While a click into the list hands it the keys (the owner leaves them there).
    bool isTakingKeys() const { return takingKeys_; }
    const QList<JumpQueueItem>& jumpQueue() const { return jumpQueue_; }
    const std::optional<QString>& jumpHighlightId() const { return jumpHighlightId_; }
    const std::optional<QString>& pendingScrollTargetId() const { return pendingScrollTargetId_; }
    // The row of a message by the mapping above, or -1 when it has none.
    int rowOfMessage(const QString& messageId) const;
    // Whether the row of `messageId` is drawn highlighted.
    bool isHighlighted(const QString& messageId) const;
    // The widget of a row: the message's column, or null when not built (or
    // while the list still shows another message at its row).
    QWidget* messageRow(const QString& messageId) const;

Q_SIGNALS:
    // The list was built again from the chat state (rows, views, chips).
    void rebuilt();

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    BubbleDecorator decorator_;
    std::function<bool(const QString&)> locateFailed_;
    ChatNotifier* chat() const;
    const ChatState& state() const;
    int shownCount() const;
    // `appended`: the change only added that many messages after the newest
    // one listed, so the rows take them without comparing the lists.
    void rebuild(int appended = 0);
    void placeChips();
    void refreshChips();
    QWidget* buildRow(int row);
    QWidget* buildLoadingRow();
    // The loading row's spinner shows while an older page loads; the row takes no room otherwise.
    void showLoadingState();
    QWidget* buildUnreadDivider(QWidget* parent);
    void onChatStateChanged();
    void onVisibleRowsChanged();
    // A move of the person's own (wheel, keys, the scroll bar): away from the
    // newest message it leaves the bottom at once, whatever arrives meanwhile.
    void onPersonScrolled();
    // The smallest and largest row index in view, or none.
    std::optional<std::pair<int, int>> rowsInView() const;
    void checkJumpQueueVisibility(int lowest, int highest);
    void checkJumpQueueInView();
    // The divider's chip while older pages are read to find where it goes,
    // and the divider once it is placed.
    void followUnreadSeek();
    // The same as checkJumpQueueInView once the page's pending layout is done.
    void checkJumpQueueAfterFrame();
    void checkOriginVisibility(int lowest, int highest);
    void removeJumpQueueHead();
    // An older page when the highest row in view is within two rows of the
    // top; a newer page of a located window when its newest rows are in view.
    void loadNearEnds(int lowest, int highest);
    // One page of older messages; with a target set, the search variant.
    QCoro::Task<> loadOlderPage(bool forSearch);
    QCoro::Task<> loadNewerPage();
    // The newest messages loaded in place of a located window, then the list at its bottom.
    QCoro::Task<> returnToNewest();
    // From a located window back to the newest messages; whether it was one.
    bool leaveLocatedWindow();
    void releasePendingMessages(bool thenToBottom);
    // Arrivals at the bottom: the list stays at the newest message.
    void followNewest();
    void jumpToRow(int row, double alignment);
    void onBottomChip();
    void onQuoteChip();

    QPointer<ProviderContainer> container_;
    QString conversationID_;
    bool active_ = true;
    // What the listeners compare the next state against: the fields they
    // read, not the list itself, which a kept copy would make every arrival
    // copy whole.
    struct Seen {
        qsizetype count = 0;
        QString oldestId;
        QString newestId;
        bool hasNewer = false;
        bool hasLoaded = false;
        std::optional<QString> targetMessageId;
        std::optional<QString> originMessageId;
        std::optional<qint64> highlightTime;
        std::optional<QString> searchKeyword;
        std::optional<QString> firstUnreadMessageId;
        bool isSeekingFirstUnread = false;
        static Seen of(const ChatState& state);
    };
    std::optional<Seen> last_;

    bool isPageLoading_ = false;
    bool takingKeys_ = false;
    bool isAtBottom_ = true;
    // The person's last move went away from the newest message: the rows near
    // the bottom no longer count as the bottom until a move back down.
    bool awayByPerson_ = false;
    int pendingNewMessageCount_ = 0;
    std::optional<QString> pendingScrollTargetId_;
    bool isScrollScheduled_ = false;
    bool followingNewest_ = false;  // from a followed arrival's rows until the list is at the newest again
    std::optional<qint64> targetJumpedAtMs_;
    // The divider's entry has no message while older pages are read to find it.
    QList<JumpQueueItem> jumpQueue_;
    bool dividerAsked_ = false;    // its chip was clicked while it was sought
    bool dividerReached_ = false;  // and it was gone to once placed
    std::optional<QString> jumpHighlightId_;
    Generation loads_;
    Generation conversations_;

    QStackedWidget* stack_ = nullptr;
    QWidget* errorView_ = nullptr;
    QLabel* errorText_ = nullptr;
    QPushButton* retry_ = nullptr;
    QWidget* emptyView_ = nullptr;
    PositionedList* list_ = nullptr;
    MessageListModel* model_ = nullptr;
    QPushButton* bottomChip_ = nullptr;
    QPushButton* quoteChip_ = nullptr;
    QPushButton* jumpChip_ = nullptr;
    QPointer<QWidget> loadingSpinner_;  // in the loading row last built
    QHash<QString, QPointer<MessageBubble>> bubbles_;  // the last row built for each message
};

}  // namespace velora
