#pragma once

#include "domain/conversation/read_position.h"
#include "features/conversation/presentation/providers/conversation_order.h"
#include "features/conversation/presentation/providers/conversation_state.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/sdk_conversation.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>

#include <functional>
#include <optional>

namespace velora {

// The conversation list: SDK pages, SDK updates, locally added rows (the
// system-notices row, a conversation made sure of before its chat opens) and
// local marks (@ mark, mute, pin, renames) merged into one ordered list, with
// its unread total and the dock badge. The only writer of the badge apart from
// sign-out; operations that say so send the total to it.
class ConversationNotifier : public Notifier<ConversationState> {
    Q_OBJECT
public:
    static inline const QString systemNotificationsId = QStringLiteral("system_notifications");
    static constexpr int ensureSettleMs = 500;

    explicit ConversationNotifier(QObject* parent = nullptr)
        : Notifier<ConversationState>(ConversationState{}, parent) {}

    // Reloads from the first page, then fetches one further page; without
    // `force` only the first time. Sets the badge. A newer full load
    // supersedes a running one, whose answer is then dropped.
    QCoro::Task<> loadConversations(bool force = false);
    // The next page, merged into the list; one fetch at a time. An empty
    // page ends paging (the cursor stays).
    QCoro::Task<> loadMoreConversations();
    // Merges conversations the SDK reported; stores the total, leaves the badge.
    void addConversations(const QList<SdkConversation>& conversations);
    // Recomputes the total and sends it to the badge.
    void updateUnreadCount();

    // Each is false when the SDK refused; the list is then unchanged.
    // Up to `upTo`, the newest message reported read there; without one,
    // everything the conversation holds.
    QCoro::Task<bool> markConversationAsRead(QString conversationID, std::optional<ReadPosition> upTo = std::nullopt);
    QCoro::Task<bool> markAllAsRead();
    QCoro::Task<bool> deleteConversation(QString conversationID);
    QCoro::Task<bool> pinConversation(QString conversationID, bool isPinned);
    // Sets the opposite of `isMuted` as the receive option; false also for
    // a row that is neither a one-to-one nor a group conversation.
    QCoro::Task<bool> toggleMute(QString conversationID, bool isMuted);

    // Drop a row here only; the SDK keeps the conversation.
    void removeFromList(const QString& conversationID);
    void removeSystemNotificationConversation();

    // Adds or refreshes the system-notices row. `createTimeMs`: the newest
    // notice's creation time in milliseconds (now when absent).
    void setSystemNotificationConversation(std::optional<qint64> createTimeMs, std::optional<QString> title,
                                           int unreadCount);

    // Makes sure the conversation is listed before its chat opens; an unknown
    // one is brought into the SDK's list by setting and clearing a draft.
    QCoro::Task<bool> ensureConversationExists(QString conversationID, std::optional<QString> displayName = {},
                                               bool forceRefresh = false);

    void updateShowName(const QString& conversationID, const QString& showName);
    void updateUserRemark(const QString& userID, const QString& remark);
    void updateGroupFaceUrl(const QString& faceUrl, const QString& groupID);
    void markLocalAt(const QString& conversationID);
    void clearLocalAt(const QString& conversationID);

    // The listed row of the id, found through the order keys kept beside
    // the list (a walk over the list only where those do not hold).
    std::optional<Conversation> findById(const QString& conversationID) const;

private:
    QSet<QString> localKeys() const;
    void forgetLocal(const QString& conversationID);
    void upsertConversation(const Conversation& conversation);
    // Replaces the listed row of the id with fn(row); false when none is listed.
    bool updateOne(const QString& conversationID, const std::function<Conversation(const Conversation&)>& fn);
    // Drops the row here and from the private map; gives the new total.
    int dropConversation(const QString& conversationID);
    // One changed row: where it was and went, and what it added to the
    // unread total before the change (0 for a new row).
    struct RowChange {
        ConversationState::RowEdit edit;
        int unreadBefore = 0;
    };
    // Where the one changed row went, when only one changed.
    std::optional<RowChange> mergeSdkConversations(QList<Conversation>& list,
                                                   const QList<SdkConversation>& conversations);
    // Changes the listed rows and recomputes the unread total.
    void editRows(const std::function<void(QList<Conversation>&)>& edit);
    // The same, `edit` telling which one row it changed (nothing: no row,
    // or more than one); the total then follows that row alone.
    void editRow(const std::function<std::optional<RowChange>(QList<Conversation>&)>& edit);

    // The listed row of the id in the held list, or -1: found by its order
    // key (an id without one is not listed), or by a walk over the list where
    // that fails (a list out of order, a list of unknown revision).
    qsizetype rowOfListed(const QString& conversationID) const;
    // Moves list[at], the one row this edit changed, to its place (placeConversation).
    qsizetype placeListed(QList<Conversation>& list, qsizetype at);

    // The conversations inserted locally, in insertion order.
    QList<Conversation> localConversations_;
    // The order key of each listed row by id, for the list of revision
    // keysRevision_; built on the first look-up of a new list.
    mutable QHash<QString, ConversationSortKey> keys_;
    mutable quint64 keysRevision_ = 0;
    // The unread total this notifier counted for the list of countedRevision_.
    quint64 countedRevision_ = 0;
    int countedTotal_ = 0;
    Generation fullLoads_;
};

inline const Provider<ConversationNotifier> conversationProvider{
    QStringLiteral("conversationProvider"), [](ProviderContainer&) { return new ConversationNotifier; },
    ProviderOptions{.keepAlive = true, .resetOnSignOut = true}};

}  // namespace velora
