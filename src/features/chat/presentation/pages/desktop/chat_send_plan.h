#pragma once

#include "domain/chat/chat_message.h"
#include "domain/chat/quote_message.h"
#include "features/chat/presentation/pages/desktop/file_preview_data.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "features/chat/presentation/widgets/input_bar/input_bar_content.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace velora {

// The sends a chat page makes; the chat state of the conversation serves them
// (ChatNotifierSendTarget), tests record them.
class ChatSendTarget {
public:
    virtual ~ChatSendTarget() = default;
    virtual QCoro::Task<> sendTextMessage(QString text) = 0;
    virtual QCoro::Task<> sendAtMessage(QStringList atUserList, QString text) = 0;
    virtual QCoro::Task<> replyMessage(ChatMessage quoted, QString text) = 0;
    virtual QCoro::Task<> replyAtMessage(QStringList atUserList, ChatMessage quoted, QString text) = 0;
    virtual QCoro::Task<> sendImageMessage(QString path, std::optional<QuoteMessage> quote) = 0;
    virtual QCoro::Task<> sendVideoMessage(QString path, std::optional<QString> coverPath) = 0;
    virtual QCoro::Task<> sendFileMessage(QString name, QString path, qint64 size) = 0;
    virtual QCoro::Task<> sendRichTextMessage(QList<RichTextInputPiece> pieces, QStringList atUserList,
                                              std::optional<QuoteMessage> quote) = 0;
};

class ChatNotifierSendTarget : public ChatSendTarget {
public:
    explicit ChatNotifierSendTarget(ChatNotifier* chat) : chat_(chat) {}
    QCoro::Task<> sendTextMessage(QString text) override;
    QCoro::Task<> sendAtMessage(QStringList atUserList, QString text) override;
    QCoro::Task<> replyMessage(ChatMessage quoted, QString text) override;
    QCoro::Task<> replyAtMessage(QStringList atUserList, ChatMessage quoted, QString text) override;
    QCoro::Task<> sendImageMessage(QString path, std::optional<QuoteMessage> quote) override;
    QCoro::Task<> sendVideoMessage(QString path, std::optional<QString> coverPath) override;
    QCoro::Task<> sendFileMessage(QString name, QString path, qint64 size) override;
    QCoro::Task<> sendRichTextMessage(QList<RichTextInputPiece> pieces, QStringList atUserList,
                                      std::optional<QuoteMessage> quote) override;

private:
    QPointer<ChatNotifier> chat_;
};

// The longest text a send takes, in UTF-16 units.
inline constexpr qsizetype kMaxSendTextUnits = 1000;

// The send's text: the bar's text without inline-image characters, trimmed.
QString sendableText(const QString& barText);

// The mentioned ids that still stand in `text`: an id counts while "@" + a
// name mapped to it is written there, followed by a space or the end of the
// text; in the order of their first such place, without duplicates. Without
// names, `ids` unchanged.
QStringList filterAtUserIdsByText(const QStringList& ids, const QHash<QString, QString>& nameToId,
                                  const QString& text);

// The reference a reply carries of the message it quotes.
QuoteMessage quoteReferenceOf(const ChatMessage& quoted);

// What one send hands on: the text, the bar's pieces, the quote, the
// mentions and the waiting files, taken before the page clears them.
struct ComposedSend {
    QString text;
    QList<ContentPiece> pieces;
    std::optional<ChatMessage> quote;
    QStringList atUserIds;
    QHash<QString, QString> atNameToUserId;
    QList<FilePreviewData> files;
};

// Starts one send per waiting file: images with the quote, videos with
// their thumbnail as cover, other files by name, path and size. Not awaited.
void sendDropFiles(const std::shared_ptr<ChatSendTarget>& target, const QList<FilePreviewData>& files,
                   const std::optional<QuoteMessage>& quote);

// Makes the sends of `send` (the message, then the files) and completes when
// the message is handed over. False when there was nothing to send.
QCoro::Task<bool> dispatchComposedSend(std::shared_ptr<ChatSendTarget> target, ComposedSend send);

}  // namespace velora
