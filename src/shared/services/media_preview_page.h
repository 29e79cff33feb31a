#pragma once

#include <QString>
#include <QVariantList>
#include <QWidget>

#include <functional>
#include <optional>

namespace velora {

// What the media-preview window shows and changes on its page.
struct MediaPreviewArgs {
    QVariantList mediaList;  // media items (string-keyed maps)
    int currentIndex = 0;
    std::optional<QString> conversationID;
    bool restrictToSameMediaType = false;
};

// The operations of the media-preview page that its window calls.
class MediaPreviewPageHandle {
public:
    virtual ~MediaPreviewPageHandle() = default;
    virtual void updateMedia(const MediaPreviewArgs& args) = 0;
    virtual void prependMedia(const QVariantList& mediaList) = 0;
    // Stops and releases the video player (no sound goes on in a hidden window).
    virtual void releaseVideo() = 0;
};

// Builds the page (a QWidget that is also a MediaPreviewPageHandle); the chat
// feature registers it. Without one the window shows the router's error text.
using MediaPreviewPageBuilder = std::function<QWidget*(const MediaPreviewArgs&)>;
void registerMediaPreviewPage(MediaPreviewPageBuilder builder);
const MediaPreviewPageBuilder& mediaPreviewPageBuilder();

}  // namespace velora
