#pragma once

#include "domain/chat/chat_message.h"
#include "features/chat/presentation/pages/desktop/file_preview_data.h"
#include "domain/conversation/quill_draft.h"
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
    // Where a draft is kept: on this device, with the local paths of its
    // pictures and waiting files, or on the service, which keeps it for every
    // device of the user and so gets no path of this disk.
    enum class Keeper { thisDevice, service };
    static QString build(const QList<QuillDraftPiece>& body, const QList<FilePreviewData>& files,
                         const std::optional<ChatMessage>& quote, Keeper keeper = Keeper::thisDevice);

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
// that a crash loses at most a moment of typing, and after it is left while
// the draft holds pictures or files of this device, which only this copy
// names. The conversation's draft proper is written when the chat is left; a
// copy of text alone goes once that has landed. One owner-only file per user
// and conversation.
class LocalDraftCopy {
public:
    struct Entry {
        QString draft;
        qint64 savedAtMs = 0;
        // Once the conversation's draft has landed: what the service was
        // given for it (the same draft without local paths).
        std::optional<QString> handedOffAs;
    };
    static bool save(const QString& userID, const QString& conversationID, const QString& draft, qint64 savedAtMs);
    // Marks the copy as handed off as `serviceDraft` while it still holds
    // `draft`. A copy whose draft holds files or pictures of this device stays
    // after the chat is left: the service's draft names none of them.
    static void markHandedOff(const QString& userID, const QString& conversationID, const QString& draft,
                              const QString& serviceDraft);
    static std::optional<Entry> read(const QString& userID, const QString& conversationID);
    // Removes the copy while it still holds `draft` (a newer one stays).
    static void removeIfHolds(const QString& userID, const QString& conversationID, const QString& draft);
    static void remove(const QString& userID, const QString& conversationID);
    static QString pathFor(const QString& userID, const QString& conversationID);
};

}  // namespace velora
