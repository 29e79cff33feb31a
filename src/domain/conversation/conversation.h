#pragma once

#include "domain/conversation/conversation_last_message.h"

#include <QDateTime>
#include <QString>

#include <optional>

namespace velora {

struct SdkConversation;

// One conversation of the list, as an immutable value. Texts the SDK leaves
// out are empty. Its times are instants in UTC: the list's order reads them
// as milliseconds since the epoch for every row it places, and a local time
// goes through the C library's time zone conversion for that each time; what
// is shown converts through the epoch.
struct Conversation {
    QString conversationID;
    QString type;  // "c2c" or "group"
    QString userID;
    QString groupID;
    QString showName;
    QString faceUrl;
    std::optional<ConversationLastMessage> lastMessage;
    int unreadCount = 0;
    bool isPinned = false;
    std::optional<QDateTime> lastMessageTime;
    QString draftText;
    std::optional<QDateTime> draftTime;  // only with a non-empty draft
    bool isMuted = false;
    int recvOpt = 0;
    std::optional<int> groupAtType;  // 1 me, 2 everybody, 3 both
    // Kept by the conversation list itself; any value means "mentioned".
    std::optional<int> localAtType;
    qint64 readTimestamp = 0;  // seconds
    qint64 readSequence = 0;

    // A field left unset keeps its value. For lastMessage, lastMessageTime and
    // localAtType a set but empty inner value clears the field, e.g.
    // {.localAtType = std::optional<int>()}.
    struct Changes {
        std::optional<QString> faceUrl = {};
        std::optional<bool> isMuted = {};
        std::optional<bool> isPinned = {};
        std::optional<std::optional<ConversationLastMessage>> lastMessage = {};
        std::optional<std::optional<QDateTime>> lastMessageTime = {};
        std::optional<std::optional<int>> localAtType = {};
        std::optional<int> recvOpt = {};
        std::optional<QString> showName = {};
        std::optional<int> unreadCount = {};
    };

    bool operator==(const Conversation&) const = default;

    static Conversation fromSdkConversation(const SdkConversation& conversation);
    Conversation copyWith(const Changes& changes) const;

    bool hasDraft() const { return !draftText.isEmpty(); }
    // "[草稿] " + the draft's preview, else the last message's title, else "".
    QString displayLastMessage() const;
    // The list's time text of the draft, else of the last message, else "".
    QString displayTime() const;
};

}  // namespace velora
