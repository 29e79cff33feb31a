#pragma once

#include "features/conversation/data/domain/conversation.h"

#include <QList>
#include <QString>

#include <optional>

namespace velora {

// The conversation list of the main window. Deliberately without equality:
// comparing thousands of rows on every replacement costs more than letting
// the watchers redraw, so every setState counts as a change.
struct ConversationState {
    QList<Conversation> conversations;  // in display order
    bool isInit = false;                // a full load has completed once
    bool isLoading = false;             // a full load is running
    bool isLoadingMore = false;         // a further page is being fetched
    int totalUnreadCount = 0;
    bool hasMore = true;                // the SDK may hold further pages
    std::optional<QString> nextSeq;     // cursor of the next page; once set, never cleared

    // A field left unset keeps its value.
    struct Changes {
        std::optional<QList<Conversation>> conversations = {};
        std::optional<bool> isInit = {};
        std::optional<bool> isLoading = {};
        std::optional<bool> isLoadingMore = {};
        std::optional<int> totalUnreadCount = {};
        std::optional<bool> hasMore = {};
        std::optional<QString> nextSeq = {};
    };

    ConversationState copyWith(Changes changes) const;
};

}  // namespace velora
