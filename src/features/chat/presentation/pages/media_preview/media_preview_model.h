#pragma once

#include "domain/chat/chat_message.h"
#include "shared/services/media_preview_page.h"

#include <QJsonObject>
#include <QString>
#include <QVariantList>
#include <QVariantMap>

#include <optional>

namespace velora {

// What an item of the media-preview list shows.
enum class PreviewMediaKind { none, image, video };

// "video" for type 5 or a non-blank "videoUrl", else "image" for type 3 or a
// non-blank "imageUrl", else none.
PreviewMediaKind previewMediaKind(const QVariantMap& item);

// The rules of the media-preview page without its widgets: the list (oldest
// first), the item shown, the one outstanding request for older items and
// the one running save.
class MediaPreviewModel {
public:
    // A request for older items is given up after this long without an answer.
    static constexpr qint64 kLoadMoreExpiryMs = 10'000;

    explicit MediaPreviewModel(const MediaPreviewArgs& args = {});

    // Replaces the list, the index (clamped), the conversation and the
    // same-kind restriction; a request still waiting is forgotten (its late
    // answer is filtered like any other).
    void update(const MediaPreviewArgs& args);

    const QVariantList& items() const { return items_; }
    int currentIndex() const { return index_; }
    const std::optional<QString>& conversationID() const { return conversationID_; }
    bool restrictToSameKind() const { return restrict_; }

    std::optional<QVariantMap> currentItem() const;
    PreviewMediaKind currentKind() const;
    // The current item as a message (not the user's own, not read).
    std::optional<ChatMessage> currentMessage() const;
    bool currentIsVideo() const;

    // Moves to an index inside the list; false (nothing changes) otherwise.
    bool goTo(int index);

    enum class Step { moved, atLastItem, askForOlder, nothing };
    // Right: the next item, or atLastItem on the last one.
    Step next();
    // Left: the previous item, or askForOlder on the first one.
    Step previous();

    // Starts a request for older items: its arguments {"conversationID",
    // "beforeTimestamp"} (the first item's time, null for an empty list), or
    // nothing without a conversation or while a request younger than
    // kLoadMoreExpiryMs waits. `nowMs` comes from the clock.
    std::optional<QJsonObject> beginLoadMore(qint64 nowMs);
    // The request failed or could not be sent.
    void loadMoreFailed() { loadingMore_ = false; }
    bool isLoadingMore(qint64 nowMs) const;

    enum class Prepended { added, nothingNew };
    // The main window's answer: items of another conversation are dropped,
    // with the restriction those of another kind too; the new ones go in
    // front in their order and the item shown stays the same.
    Prepended prepend(const QVariantList& incoming);

    // One save at a time: false while one runs.
    bool beginSave();
    void endSave() { saving_ = false; }
    bool isSaving() const { return saving_; }

private:
    int clampIndex(int index) const;

    QVariantList items_;
    int index_ = 0;
    std::optional<QString> conversationID_;
    bool restrict_ = false;
    bool loadingMore_ = false;
    qint64 loadMoreSentMs_ = 0;
    bool saving_ = false;
};

}  // namespace velora
