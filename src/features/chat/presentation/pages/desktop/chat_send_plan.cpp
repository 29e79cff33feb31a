/*
 * Turns one composed message into calls on a ChatSendTarget. dispatchComposedSend picks the form
 * of the message (single image, rich text, or plain text with or without quote and mentions) and
 * then starts the waiting files through sendDropFiles. The other rules feed it: the page runs
 * sendableText before composing, filterAtUserIdsByText drops mentions no longer written, and
 * quoteReferenceOf reduces a quoted message to a reference. ChatNotifierSendTarget passes the same
 * calls on to the chat notifier.
 */
#include "features/chat/presentation/pages/desktop/chat_send_plan.h"

#include "domain/chat/quote_text.h"

#include <algorithm>
#include <utility>

namespace velora {

// ---- the chat state as the target ----

QCoro::Task<> ChatNotifierSendTarget::sendTextMessage(QString text) {
    // chat_ is a QPointer and reads null once the notifier is destroyed. The task then completes
    // normally, so a caller cannot tell that nothing was sent; the methods below keep the same
    // rule.
    if (!chat_) co_return;
    co_await chat_->sendTextMessage(std::move(text));
}
QCoro::Task<> ChatNotifierSendTarget::sendAtMessage(QStringList atUserList, QString text) {
    if (!chat_) co_return;
    co_await chat_->sendAtMessage(std::move(atUserList), std::move(text));
}
QCoro::Task<> ChatNotifierSendTarget::replyMessage(ChatMessage quoted, QString text) {
    if (!chat_) co_return;
    co_await chat_->replyMessage(std::move(quoted), std::move(text));
}
QCoro::Task<> ChatNotifierSendTarget::replyAtMessage(QStringList atUserList, ChatMessage quoted, QString text) {
    if (!chat_) co_return;
    co_await chat_->replyAtMessage(std::move(atUserList), std::move(quoted), std::move(text));
}
QCoro::Task<> ChatNotifierSendTarget::sendImageMessage(QString path, std::optional<QuoteMessage> quote) {
    if (!chat_) co_return;
    co_await chat_->sendImageMessage(std::move(path), std::move(quote));
}
QCoro::Task<> ChatNotifierSendTarget::sendVideoMessage(QString path, std::optional<QString> coverPath) {
    if (!chat_) co_return;
    co_await chat_->sendVideoMessage(std::move(path), std::move(coverPath));
}
QCoro::Task<> ChatNotifierSendTarget::sendFileMessage(QString name, QString path, qint64 size) {
    if (!chat_) co_return;
    co_await chat_->sendFileMessage(std::move(name), std::move(path), size);
}
QCoro::Task<> ChatNotifierSendTarget::sendRichTextMessage(QList<RichTextInputPiece> pieces, QStringList atUserList,
                                                          std::optional<QuoteMessage> quote) {
    if (!chat_) co_return;
    co_await chat_->sendRichTextMessage(std::move(pieces), std::move(atUserList), std::move(quote));
}

// ---- rules ----

QString sendableText(const QString& barText) {
    // Removal comes before trimming: a space beside an inline image at the end of the text only
    // becomes trailing once the image character is gone.
    QString text = barText;
    text.remove(kObjectReplacement);
    return text.trimmed();
}

QStringList filterAtUserIdsByText(const QStringList& ids, const QHash<QString, QString>& nameToId,
                                  const QString& text) {
    if (nameToId.isEmpty()) return ids;
    // The first place each mapped name stands written as a whole mention.
    QList<std::pair<qsizetype, QString>> found;
    for (auto it = nameToId.cbegin(); it != nameToId.cend(); ++it) {
        // An empty name would search for a bare "@" and match text that mentions nobody.
        if (it.key().isEmpty()) continue;
        const QString mention = QLatin1Char('@') + it.key();
        // A hit may be only the start of a longer name, so the search goes on. In "@Alan hi @Al"
        // the name "Al" is rejected at 0, where "a" follows, and accepted at 9, where the text
        // ends.
        for (qsizetype at = text.indexOf(mention); at >= 0; at = text.indexOf(mention, at + 1)) {
            const qsizetype end = at + mention.size();
            if (end == text.size() || text.at(end) == QLatin1Char(' ')) {
                found.append({at, it.value()});
                break;
            }
        }
    }
    // A hash has no dependable order; sorting by position gives the order of the text.
    std::stable_sort(found.begin(), found.end(), [](const auto& a, const auto& b) { return a.first < b.first; });
    QStringList result;
    // Several names can map to one id; the earliest place decides where the id stands.
    for (const auto& [at, id] : found)
        if (!result.contains(id)) result.append(id);
    return result;
}

QuoteMessage quoteReferenceOf(const ChatMessage& quoted) {
    QuoteMessage quote;
    quote.messageID = quoted.msgId();
    // The page's quote preview takes its text from the same call, so both show the same wording.
    quote.text = quoteTextOf(quoted, std::nullopt);
    quote.senderNickname = quoted.senderNickname();
    quote.messageType = quoted.type();
    quote.isRevoked = false;
    return quote;
}

void sendDropFiles(const std::shared_ptr<ChatSendTarget>& target, const QList<FilePreviewData>& files,
                   const std::optional<QuoteMessage>& quote) {
    // A QCoro task starts when called and runs on after its Task object is dropped. The parameters
    // are values, so each send works on its own copies.
    for (const FilePreviewData& file : files) {
        if (file.type == QLatin1String("image"))
            target->sendImageMessage(file.path, quote);
        else if (file.type == QLatin1String("video"))
            target->sendVideoMessage(file.path, file.thumb);
        else
            target->sendFileMessage(file.name, file.path, file.size);
    }
}

// The target is taken by value: the coroutine's copy of the pointer keeps it alive across the
// waits.
QCoro::Task<bool> dispatchComposedSend(std::shared_ptr<ChatSendTarget> target, ComposedSend send) {
    std::optional<QuoteMessage> quoteRef;
    if (send.quote) quoteRef = quoteReferenceOf(*send.quote);

    QList<ContentPiece> images;
    for (const ContentPiece& piece : send.pieces)
        if (isImagePiece(piece)) images.append(piece);

    if (!images.isEmpty()) {
        // The text pieces keep their boundary: "@name" right before an image
        // stays a whole mention.
        QStringList texts;
        for (const ContentPiece& piece : send.pieces) {
            if (isImagePiece(piece)) continue;
            const QString text = stripInlineImageSpacers(pieceContent(piece)).trimmed();
            if (!text.isEmpty()) texts.append(text);
        }
        // The pieces "@Bob", image, "hi" give "@Bob hi", where Bob still counts as mentioned;
        // joined without the space, "@Bobhi" would not.
        const QString joined = texts.join(QLatin1Char(' '));
        if (images.size() == 1 && joined.isEmpty()) {
            QString path = pieceContent(images.first());
            co_await target->sendImageMessage(std::move(path), quoteRef);
        } else {
            QStringList ids;
            if (!send.atUserIds.isEmpty()) ids = filterAtUserIdsByText(send.atUserIds, send.atNameToUserId, joined);
            QList<RichTextInputPiece> input;
            // The pieces go out unstripped and in their order; the joined text serves only the
            // choice of form and the mention filter.
            for (const ContentPiece& piece : send.pieces)
                input.append({isImagePiece(piece) ? RichTextInputPiece::Kind::image : RichTextInputPiece::Kind::text,
                              pieceContent(piece)});
            co_await target->sendRichTextMessage(std::move(input), std::move(ids), quoteRef);
        }
    } else if (!send.text.isEmpty()) {
        // An empty text sends no message of its own: a quote then goes
        // with the waiting images, and a mention erased from the text is gone.
        const bool mentions = !send.atUserIds.isEmpty();
        QStringList ids;
        if (mentions) ids = filterAtUserIdsByText(send.atUserIds, send.atNameToUserId, send.text);
        if (send.quote && mentions) {
            co_await target->replyAtMessage(std::move(ids), *send.quote, send.text);
        } else if (send.quote) {
            co_await target->replyMessage(*send.quote, send.text);
        } else if (mentions) {
            co_await target->sendAtMessage(std::move(ids), send.text);
        } else {
            // Not awaited, unlike the other forms: the dispatch completes without waiting for a
            // plain text.
            target->sendTextMessage(send.text);
        }
    } else if (send.files.isEmpty()) {
        // On false the page leaves the conversation's stored draft alone and does not scroll.
        co_return false;
    }
    if (!send.files.isEmpty()) sendDropFiles(target, send.files, quoteRef);
    co_return true;
}

}  // namespace velora
