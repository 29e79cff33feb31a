#pragma once

#include "domain/chat/chat_message.h"

#include <QList>
#include <QString>

#include <optional>

namespace velora {

// The filters of a conversation's history, in the order the pages offer them.
enum class FilterType { all, member, file, image, video };

// The history of one conversation as its pages show it. Replaced whole.
struct ChatHistoryState {
    FilterType filterType = FilterType::all;
    std::optional<QString> selectedMemberID;    // the member of the `member` filter
    std::optional<QString> selectedMemberName;  // kept beside the id, not shown
    QString searchKeyword;                      // as the page handed it over, untrimmed
    QList<ChatMessage> messages;                // the hits of every page loaded, in answer order
    bool isLoading = false;
    std::optional<QString> error;  // shown instead of the list
    bool hasMore = true;
    int currentPage = 0;  // the next page to ask for, from 0

    bool operator==(const ChatHistoryState&) const = default;

    // A field left unset keeps its value, except `error`, which every copy
    // replaces (so a copy without one clears it); clearSelectedMember empties
    // the member id and name whatever else is given for them.
    struct Changes {
        std::optional<FilterType> filterType = {};
        std::optional<QString> selectedMemberID = {};
        std::optional<QString> selectedMemberName = {};
        std::optional<QString> searchKeyword = {};
        std::optional<QList<ChatMessage>> messages = {};
        std::optional<bool> isLoading = {};
        std::optional<QString> error = {};
        std::optional<bool> hasMore = {};
        std::optional<int> currentPage = {};
        bool clearSelectedMember = false;
    };
    ChatHistoryState copyWith(Changes changes) const;
};

}  // namespace velora
