/*
 * Stands in for a chat state and sends nothing: each override turns its arguments into one line of
 * text, appends it to a shared list and finishes at once. Comparing that list checks which send
 * was chosen, with what arguments and in what order. QCoro tasks start eagerly and none of these
 * suspends, so a line is there as soon as the call returns.
 */
#pragma once

#include "features/chat/presentation/pages/desktop/chat_send_plan.h"

#include <QStringList>

namespace velora::test {

// A chat state that writes down each send as one line.
class RecordingSendTarget : public ChatSendTarget {
public:
    QStringList calls;

    // A suffix that is empty without a quote: "image:/a.png" alone, "image:/a.png quote=m1/hi"
    // with one.
    static QString quoteOf(const std::optional<QuoteMessage>& quote) {
        return quote ? QStringLiteral(" quote=") + quote->messageID + QLatin1Char('/') + quote->text : QString();
    }
    QCoro::Task<> sendTextMessage(QString text) override {
        calls << QStringLiteral("text:") + text;
        co_return;
    }
    QCoro::Task<> sendAtMessage(QStringList ids, QString text) override {
        calls << QStringLiteral("at:[%1] %2").arg(ids.join(QLatin1Char(',')), text);
        co_return;
    }
    QCoro::Task<> replyMessage(ChatMessage quoted, QString text) override {
        calls << QStringLiteral("reply:%1 %2").arg(quoted.msgId(), text);
        co_return;
    }
    QCoro::Task<> replyAtMessage(QStringList ids, ChatMessage quoted, QString text) override {
        calls << QStringLiteral("replyAt:[%1] %2 %3").arg(ids.join(QLatin1Char(',')), quoted.msgId(), text);
        co_return;
    }
    QCoro::Task<> sendImageMessage(QString path, std::optional<QuoteMessage> quote) override {
        calls << QStringLiteral("image:") + path + quoteOf(quote);
        co_return;
    }
    // An absent cover leaves the suffix out, while a present but empty one still writes " cover=".
    QCoro::Task<> sendVideoMessage(QString path, std::optional<QString> cover) override {
        calls << QStringLiteral("video:") + path + (cover ? QStringLiteral(" cover=") + *cover : QString());
        co_return;
    }
    QCoro::Task<> sendFileMessage(QString name, QString path, qint64 size) override {
        calls << QStringLiteral("file:%1 %2 %3").arg(name, path).arg(size);
        co_return;
    }
    // An image "/a.png" and a text "hi" for u1 and u2 give "rich:img:/a.png;txt:hi [u1,u2]". Every
    // kind but image is written as txt.
    QCoro::Task<> sendRichTextMessage(QList<RichTextInputPiece> pieces, QStringList ids,
                                      std::optional<QuoteMessage> quote) override {
        QStringList parts;
        for (const RichTextInputPiece& p : pieces)
            parts << (p.kind == RichTextInputPiece::Kind::image ? QStringLiteral("img:") : QStringLiteral("txt:")) +
                         p.value;
        calls << QStringLiteral("rich:%1 [%2]").arg(parts.join(QLatin1Char(';')), ids.join(QLatin1Char(','))) +
                     quoteOf(quote);
        co_return;
    }
};

}  // namespace velora::test
