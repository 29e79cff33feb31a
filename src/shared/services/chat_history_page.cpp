/*
 * Holds the one registered page builder in a static that is created on first use, so registering
 * works at any point of start-up; the getter returns an empty function before that.
 */
#include "shared/services/chat_history_page.h"

namespace velora {

namespace {
NarrowChatHistoryBuilder& builderSlot() {
    static NarrowChatHistoryBuilder builder;
    return builder;
}
}  // namespace

void registerNarrowChatHistoryPage(NarrowChatHistoryBuilder builder) { builderSlot() = std::move(builder); }

const NarrowChatHistoryBuilder& narrowChatHistoryPage() { return builderSlot(); }

}  // namespace velora
