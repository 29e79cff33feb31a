#pragma once

#include "domain/chat/chat_message.h"

#include <QJsonObject>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <utility>

namespace velora {

class ProviderContainer;

// The messages a preview steps through, read when it opens (a view that
// offers a preview holds this, never a copy of the list). Empty: those of
// the conversation's chat as it is then.
using MediaListSource = std::function<QList<ChatMessage>()>;

// Opens the media-preview window at a tapped image or video, with the images
// and videos around it: those of the list the caller's source gives, or else
// those of the conversation's loaded chat, as they are at that moment.
class MediaPreviewHelper {
public:
    // Nothing happens once `context` is gone. With `useConversation` the
    // window gets the tapped message's conversation id (and may ask for older
    // media); without it, and without a list, only the tapped message is
    // shown. `restrictToSameKind` keeps images with an image, videos with a
    // video. `container` holds the chat states; a chat that was never loaded
    // is not created for this.
    static QCoro::Task<> openPreview(QPointer<QWidget> context, bool useConversation, ChatMessage tapped,
                                     MediaListSource messages, QPointer<ProviderContainer> container,
                                     bool restrictToSameKind);

    // The window's creation arguments for such a tap: "mediaList",
    // "currentIndex", "conversationID" (null without the conversation),
    // "restrictToSameMediaType".
    static QJsonObject previewArguments(bool useConversation, const ChatMessage& tapped,
                                        const QList<ChatMessage>& messages, ProviderContainer* container,
                                        bool restrictToSameKind);

    // The images and videos of the list, in order, revoked messages left out;
    // a rich-text message gives its own images and videos right after it.
    static QList<ChatMessage> extractMediaMessages(const QList<ChatMessage>& messages);
    // The items of the tapped message's kind; the list itself when the tapped
    // message is neither image nor video.
    static QList<ChatMessage> filterMediaByKind(const QList<ChatMessage>& media, const ChatMessage& tapped);
    // Where the tapped message stands in the list: by id, else by the same
    // media entry, else inserted before the first newer item.
    static std::pair<int, QList<ChatMessage>> resolvePreviewSelection(const ChatMessage& tapped,
                                                                      const QList<ChatMessage>& media);

private:
    enum class MediaKind { image, video };

    static std::optional<MediaKind> getMediaKind(const ChatMessage& message);
    static bool isSameMediaEntry(const ChatMessage& a, const ChatMessage& b);
    static int resolveInsertIndex(const ChatMessage& tapped, const QList<ChatMessage>& media);
    static QList<ChatMessage> getMediaFromLoaded(ProviderContainer* container, const QString& conversationID);
    static QCoro::Task<> openDesktopWindow(QJsonObject arguments);
};

}  // namespace velora
