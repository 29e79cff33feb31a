/*
 * Keeps one page builder in a function-local static; a later registration replaces it, and before
 * the first it is empty.
 */
#include "shared/services/media_preview_page.h"

namespace velora {

namespace {
MediaPreviewPageBuilder& pageBuilderSlot() {
    static MediaPreviewPageBuilder builder;
    return builder;
}
}  // namespace

void registerMediaPreviewPage(MediaPreviewPageBuilder builder) { pageBuilderSlot() = std::move(builder); }
const MediaPreviewPageBuilder& mediaPreviewPageBuilder() { return pageBuilderSlot(); }

}  // namespace velora
