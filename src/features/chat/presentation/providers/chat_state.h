#pragma once

#include "domain/chat/chat_message.h"

#include <QList>
#include <QMap>
#include <QSet>
#include <QString>

#include <optional>

namespace velora {

// What the chat page shows of one conversation.
struct ChatState {
    QString conversationID;          // the holder's key; never changes
    QString showName;                // title of the chat page
    QList<ChatMessage> messages;     // oldest first
    bool isLoading = false;          // a first load or a search locate is running
    bool isLoadingMore = false;      // a page of older messages is being loaded
    std::optional<QString> error;    // text of the last failed first load
    bool hasMore = true;             // older history may remain
    bool hasNewer = false;           // a located window ends before the newest message
    std::optional<QString> targetMessageId;  // to scroll to and highlight; "" means none
    std::optional<QString> originMessageId;  // where a quote jump started
    std::optional<qint64> highlightTime;     // seconds; when the target's highlight started
    std::optional<QString> searchKeyword;
    bool hasLoaded = false;                  // the first load completed once
    bool isLoadingTargetMessage = false;     // history is loading to reach a jump target
    std::optional<QString> loadingTargetMessageId;  // pinned message whose jump is loading
    QMap<QString, QString> downloadedVideoPaths;   // message id to local path
    std::optional<QString> pinnedMessageNotFound;  // jump target that was not found
    int unreadCount = 0;                           // when the conversation was opened
    std::optional<QString> firstUnreadMessageId;   // where the unread divider goes
    bool isSeekingFirstUnread = false;             // older pages are read to find where it goes
    QSet<QString> locallyDeletedMessageIds;        // never shown again

    // A field left unset keeps its value. A clearing flag wins over a value
    // given for its field: clearTargetMessageId sets the empty text, the
    // others nothing.
    struct Changes {
        std::optional<QString> showName = {};
        std::optional<QList<ChatMessage>> messages = {};
        std::optional<bool> isLoading = {};
        std::optional<bool> isLoadingMore = {};
        std::optional<QString> error = {};
        std::optional<bool> hasMore = {};
        std::optional<bool> hasNewer = {};
        std::optional<QString> targetMessageId = {};
        std::optional<QString> originMessageId = {};
        std::optional<qint64> highlightTime = {};
        std::optional<QString> searchKeyword = {};
        std::optional<bool> hasLoaded = {};
        std::optional<bool> isLoadingTargetMessage = {};
        std::optional<QString> loadingTargetMessageId = {};
        std::optional<QMap<QString, QString>> downloadedVideoPaths = {};
        std::optional<QString> pinnedMessageNotFound = {};
        std::optional<int> unreadCount = {};
        std::optional<QString> firstUnreadMessageId = {};
        std::optional<bool> isSeekingFirstUnread = {};
        std::optional<QSet<QString>> locallyDeletedMessageIds = {};
        bool clearTargetMessageId = false;
        bool clearOriginMessageId = false;
        bool clearPinnedMessageNotFound = false;
        bool clearFirstUnreadMessageId = false;
    };

    ChatState copyWith(Changes changes) const;

    // Messages compare by identity, so this stays cheap.
    bool operator==(const ChatState&) const = default;
};

// The kinds of entry of the chat page's jump queue.
enum class JumpQueueItemType { unreadDivider, at };

// "JumpQueueItemType." and the kind's name.
QString toString(JumpQueueItemType type);

}  // namespace velora
