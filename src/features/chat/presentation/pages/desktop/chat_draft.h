#pragma once

#include "features/chat/data/domain/chat_message.h"
#include "features/chat/presentation/pages/desktop/file_preview_data.h"
#include "shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velora {

// The conversation draft as the chat page writes it: the quote block, the
// input bar's body, then the waiting files.
class ChatDraft {
public:
    static inline const QString filesMarker = QStringLiteral("[DROPFILES]");
    static inline const QString filesOnlyBody = QStringLiteral("[文件]");

    // `text` followed by the files block; a file whose path or name would not
    // read back from its line is left out.
    static QString draftTextWithFiles(const QString& text, const QList<FilePreviewData>& files);
    // The quote block's object: "messageID", "type", "text", "senderNickname",
    // "fileName", "customData", in that order.
    static OrderedJsonObject quoteObject(const ChatMessage& quoted);
    static QString build(const QString& body, const QList<FilePreviewData>& files,
                         const std::optional<ChatMessage>& quote);

    // The message a quote block stands for, when it is no longer loaded.
    static ChatMessage messageFromQuote(const QJsonObject& quote, const QString& conversationID);

    struct FilesPart {
        bool hadBlock = false;
        QString text;                  // before the block; "[文件]" reads as empty
        QList<FilePreviewData> files;  // those still on disk
    };
    static FilesPart readFiles(const QString& draft);
};

}  // namespace velora
