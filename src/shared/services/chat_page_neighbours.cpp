/*
 * Keeps one shared set of entries that features fill, and builds the group panel only when its
 * entry is set.
 */
#include "shared/services/chat_page_neighbours.h"

namespace velora {

ChatPageNeighbours& ChatPageNeighbours::current() {
    static ChatPageNeighbours n;
    return n;
}

void ChatPageNeighbours::reset() { current() = ChatPageNeighbours(); }

QWidget* ChatPageNeighbours::buildGroupDetailPanel(ProviderContainer& c, const QString& groupID) const {
    return groupDetailPanel ? groupDetailPanel(c, groupID) : nullptr;
}

}  // namespace velora
