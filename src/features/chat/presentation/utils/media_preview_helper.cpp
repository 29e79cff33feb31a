/*
 * Turns a tapped message and the messages around it into the arguments of the media-preview
 * window, and opens that window. The list comes from the caller's source or, when that gives
 * nothing, from the chat already loaded; the tapped message alone is the last resort. It can then
 * be narrowed to the tapped kind, after which the tapped message is looked up in it or inserted by
 * time. The helpers keep no state, so each call works on the messages as they are at that moment.
 */
#include "features/chat/presentation/utils/media_preview_helper.h"

#include "domain/chat/im_codes.h"
#include "domain/chat/media_item.h"
#include "features/chat/presentation/providers/chat_provider.h"
#include "platform/state/provider_container.h"
#include "shared/services/desktop_window_manager.h"

#include <QJsonArray>

namespace velora {

namespace {
// A missing text and one of blanks only both come out empty, so callers need a single test.
QString trimmed(const std::optional<QString>& text) { return text ? text->trimmed() : QString(); }

// Two missing URLs are no match; otherwise any two messages without a video would agree on their
// video URL.
bool sameNonEmpty(const std::optional<QString>& a, const std::optional<QString>& b) {
    const QString left = trimmed(a);
    return !left.isEmpty() && left == trimmed(b);
}
}  // namespace

QCoro::Task<> MediaPreviewHelper::openPreview(QPointer<QWidget> context, bool useConversation, ChatMessage tapped,
                                              MediaListSource messages, QPointer<ProviderContainer> container,
                                              bool restrictToSameKind) {
    // Tested before the source is called, so nothing is read for a widget that is gone.
    if (!context) co_return;
    const QList<ChatMessage> listed = messages ? messages() : QList<ChatMessage>();
    co_await openDesktopWindow(previewArguments(useConversation, tapped, listed, container, restrictToSameKind));
}

QJsonObject MediaPreviewHelper::previewArguments(bool useConversation, const ChatMessage& tapped,
                                                 const QList<ChatMessage>& messages, ProviderContainer* container,
                                                 bool restrictToSameKind) {
    const std::optional<QString> conversationID =
        useConversation ? std::optional<QString>(tapped.conversationID()) : std::nullopt;

    QList<ChatMessage> media;
    // The choice depends on whether messages were given, not on whether they hold media: a given
    // list without images or videos leads to the tapped message alone, not to the loaded chat.
    if (!messages.isEmpty())
        media = extractMediaMessages(messages);
    else if (conversationID)
        media = getMediaFromLoaded(container, *conversationID);
    if (media.isEmpty()) media = {tapped};

    if (restrictToSameKind) {
        // Filtering can remove everything, for example when the list holds only videos and an
        // image was tapped, so the fallback is applied a second time.
        media = filterMediaByKind(media, tapped);
        if (media.isEmpty()) media = {tapped};
    }

    // The index belongs to the returned list, not to `media`: an inserted message makes the list
    // one longer.
    const auto [index, list] = resolvePreviewSelection(tapped, media);
    QJsonArray items;
    for (const ChatMessage& message : list) items.append(mediaItem(message));
    return QJsonObject{
        {QStringLiteral("mediaList"), items},
        {QStringLiteral("currentIndex"), index},
        {QStringLiteral("conversationID"), conversationID ? QJsonValue(*conversationID) : QJsonValue()},
        {QStringLiteral("restrictToSameMediaType"), restrictToSameKind},
    };
}

QList<ChatMessage> MediaPreviewHelper::extractMediaMessages(const QList<ChatMessage>& messages) {
    QList<ChatMessage> media;
    for (const ChatMessage& message : messages) {
        // Skipping here also keeps out the media inside a revoked rich-text message, as the
        // expansion comes later in the loop.
        if (MessageStatus::isRevoked(message.status())) continue;
        if (message.type() == MessageType::image || message.type() == MessageType::video ||
            !message.videoUrl().value_or(QString()).isEmpty())
            media.append(message);
        media.append(message.expandRichTextMedia());
    }
    return media;
}

QList<ChatMessage> MediaPreviewHelper::filterMediaByKind(const QList<ChatMessage>& media, const ChatMessage& tapped) {
    // With a kind set, items that have none themselves never compare equal to it and are dropped.
    const std::optional<MediaKind> kind = getMediaKind(tapped);
    if (!kind) return media;
    QList<ChatMessage> same;
    for (const ChatMessage& message : media) {
        if (getMediaKind(message) == kind) same.append(message);
    }
    return same;
}

std::pair<int, QList<ChatMessage>> MediaPreviewHelper::resolvePreviewSelection(const ChatMessage& tapped,
                                                                               const QList<ChatMessage>& media) {
    if (media.isEmpty()) return {0, {tapped}};
    // The whole list is searched by isSameMedia before the looser comparison gets a turn. In a
    // single loop, a loose match early in the list would win over the exact one further on.
    for (int i = 0; i < media.size(); ++i) {
        if (media.at(i).isSameMedia(tapped)) return {i, media};
    }
    for (int i = 0; i < media.size(); ++i) {
        if (isSameMediaEntry(media.at(i), tapped)) return {i, media};
    }
    const int at = resolveInsertIndex(tapped, media);
    QList<ChatMessage> copy = media;
    copy.insert(at, tapped);
    return {at, copy};
}

std::optional<MediaPreviewHelper::MediaKind> MediaPreviewHelper::getMediaKind(const ChatMessage& message) {
    // Video is tested first, so a message with both a video URL and an image URL counts as a
    // video.
    if (message.type() == MessageType::video || !trimmed(message.videoUrl()).isEmpty()) return MediaKind::video;
    if (message.type() == MessageType::image || !trimmed(message.imageUrl()).isEmpty()) return MediaKind::image;
    return std::nullopt;
}

bool MediaPreviewHelper::isSameMediaEntry(const ChatMessage& a, const ChatMessage& b) {
    // The same picture sent at two different times remains two entries, however equal the URLs
    // are.
    if (a.conversationID() != b.conversationID() || a.timestamp() != b.timestamp()) return false;
    return sameNonEmpty(a.imageUrl(), b.imageUrl()) || sameNonEmpty(a.videoUrl(), b.videoUrl()) ||
           sameNonEmpty(a.videoCoverUrl(), b.videoCoverUrl());
}

// Expects the list in ascending time. Only a strictly newer item stops the search, so the message
// goes behind those of its own time: 20 into 10, 20, 20, 30 gives index 3. With no newer item it
// goes to the end.
int MediaPreviewHelper::resolveInsertIndex(const ChatMessage& tapped, const QList<ChatMessage>& media) {
    for (int i = 0; i < media.size(); ++i) {
        if (media.at(i).timestamp() > tapped.timestamp()) return i;
    }
    return int(media.size());
}

QList<ChatMessage> MediaPreviewHelper::getMediaFromLoaded(ProviderContainer* container,
                                                         const QString& conversationID) {
    // Only a chat already held: a preview never creates one.
    if (!container || !container->exists(chatProvider, conversationID)) return {};
    const ChatNotifier* chat = container->read(chatProvider, conversationID);
    return chat ? extractMediaMessages(chat->state().messages) : QList<ChatMessage>();
}

QCoro::Task<> MediaPreviewHelper::openDesktopWindow(QJsonObject arguments) {
    // An open preview window is updated and focused rather than doubled.
    co_await DesktopWindowManager::instance().open(WindowType::mediaPreview, std::move(arguments));
}

}  // namespace velora
