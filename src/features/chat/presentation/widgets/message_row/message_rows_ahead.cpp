#include "features/chat/presentation/widgets/message_row/message_rows_ahead.h"

#include "domain/chat/chat_message.h"
#include "domain/chat/im_codes.h"
#include "features/chat/presentation/widgets/message_row/message_bubble.h"
#include "platform/clock/clock.h"

#include <QImage>
#include <QList>
#include <QVBoxLayout>
#include <QWidget>

namespace velora {

namespace {

// The width of a chat page's message column in a window of the usual size.
constexpr int kSampleWidth = 880;
const QString kSelf = QStringLiteral("sample-self");

// One row of each common kind, with Chinese and Latin letters and digits:
// texts with a link and with a quote, a file, a voice message, a merged
// record and a revoked message; the peer's (left, with a name and an avatar)
// and the user's own (right, coloured).
QList<ChatMessage> sampleRows(qint64 timestamp) {
    const QString text = QStringLiteral("你好，今天的消息已经收到了 The quick brown fox 0123456789");
    QList<ChatMessage> rows;
    for (int kind = 0; kind < 6; ++kind) {
        ChatMessageFields f;
        f.msgId = QStringLiteral("sample-%1").arg(kind);
        f.conversationID = QStringLiteral("c2c_sample");
        f.timestamp = timestamp;
        f.isSelf = kind % 2 == 1;
        f.senderID = f.isSelf ? kSelf : QStringLiteral("sample-peer");
        f.senderNickname = f.isSelf ? QStringLiteral("我") : QStringLiteral("联系人");
        f.status = MessageStatus::sent;
        f.type = MessageType::text;
        f.text = text;
        switch (kind) {
        case 0: f.text = text + QStringLiteral(" https://example.com/a?b=1"); break;
        case 1: f.quoteMessage = QuoteMessage{QStringLiteral("sample-0"), text, QStringLiteral("联系人"), 1, false}; break;
        case 2:
            f.type = MessageType::file;
            f.fileName = QStringLiteral("文件 report-2024.pdf");
            f.fileSize = 123456;
            f.text.reset();
            break;
        case 3:
            f.type = MessageType::sound;
            f.audioDuration = 7;
            f.text.reset();
            break;
        case 4:
            f.type = MessageType::merger;
            f.mergerMessage = MergerMessage{QStringLiteral("聊天记录"), {QStringLiteral("联系人: ") + text}};
            f.text.reset();
            break;
        default: f.status = MessageStatus::revokedByApp; break;
        }
        rows << ChatMessage(std::move(f));
    }
    return rows;
}

}  // namespace

void prepareMessageRowsAhead(const QWidget* context) {
    static QList<MessageRowLook> prepared;
    const MessageRowLook look = MessageRowLook::of(context);
    if (prepared.contains(look)) return;
    prepared.append(look);

    QWidget column;
    column.setAttribute(Qt::WA_DontShowOnScreen);
    auto* box = new QVBoxLayout(&column);
    box->setContentsMargins(0, 0, 0, 0);
    for (const ChatMessage& message : sampleRows(Clock::instance().nowSecs())) {
        MessageBubble::Inputs in;
        in.message = message;
        in.showTime = box->count() == 0;
        in.ownUserId = kSelf;
        in.onMenuDismissed = [] {};
        in.look = look;
        box->addWidget(new MessageBubble(std::move(in), &column));
    }
    column.resize(kSampleWidth, column.sizeHint().height());
    QImage canvas(column.size(), QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    column.render(&canvas);
}

}  // namespace velora
