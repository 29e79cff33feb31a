#pragma once

#include "features/chat/data/domain/chat_message.h"
#include "features/chat/presentation/pages/desktop/file_preview_data.h"
#include "features/conversation/data/domain/quill_draft.h"
#include "shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velora {

// The conversation draft as the chat page writes and reads it: the quote, the
// input bar's body and the waiting files, each kept apart in the stored text.
class ChatDraft {
public:
    // The quote block's object: "messageID", "type", "text", "senderNickname",
    // "fileName", "customData", in that order.
    static OrderedJsonObject quoteObject(const ChatMessage& quoted);
    static QString build(const QList<QuillDraftPiece>& body, const QList<FilePreviewData>& files,
                         const std::optional<ChatMessage>& quote);

    // The message a quote block stands for, when it is no longer loaded.
    static ChatMessage messageFromQuote(const QJsonObject& quote, const QString& conversationID);

    // A stored draft as it can come back now.
    struct Restored {
        std::optional<QJsonObject> quote;
        QList<QuillDraftPiece> body;   // inline images whose picture is gone left out
        QList<FilePreviewData> files;  // those still there, with their name and size of now
    };
    static Restored restore(const QString& draft);

    // The waiting file at `path` as it is now: only a regular file, itself no
    // symbolic link, named by an absolute path.
    static std::optional<FilePreviewData> waitingFileAt(const QString& path);
};

// The copy of a chat's draft kept on this device while the chat is open, so
// that a crash loses at most a moment of typing. The conversation's draft
// proper is written when the chat is left; the copy goes once that has
// landed. One owner-only file per user and conversation.
class LocalDraftCopy {
public:
    struct Entry {
        QString draft;
        qint64 savedAtMs = 0;
    };
    static bool save(const QString& userID, const QString& conversationID, const QString& draft, qint64 savedAtMs);
    static std::optional<Entry> read(const QString& userID, const QString& conversationID);
    // Removes the copy while it still holds `draft` (a newer one stays).
    static void removeIfHolds(const QString& userID, const QString& conversationID, const QString& draft);
    static void remove(const QString& userID, const QString& conversationID);
    static QString pathFor(const QString& userID, const QString& conversationID);
};

}  // namespace velora
