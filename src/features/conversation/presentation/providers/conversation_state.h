#pragma once

#include "domain/conversation/conversation.h"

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

    // What the last change of the list was, so that a view can follow one
    // changed row without comparing every row. `revision` is new on every
    // change of `conversations` (0: not known). `rowEdit`, when set, says
    // the change was one row taking new content and going from `from` to
    // `to`, applied to the list of revision `base`; `from` is that list's
    // size when the row was new.
    struct RowEdit {
        quint64 base = 0;
        qsizetype from = -1;
        qsizetype to = -1;
    };
    quint64 revision = 0;
    std::optional<RowEdit> rowEdit;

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

    // A new list takes a new revision and no row edit.
    ConversationState copyWith(Changes changes) const;
    // The next revision of any conversation list in this process (never 0).
    static quint64 nextRevision();
};

}  // namespace velora
