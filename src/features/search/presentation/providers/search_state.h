#pragma once

#include "domain/chat/chat_message.h"
#include "domain/contacts/contact.h"
#include "domain/contacts/group.h"
#include "domain/contacts/group_member.h"

#include <QList>
#include <QString>

#include <optional>

namespace velora {

// The scopes of the global search; `all` runs the other three.
enum class SearchType { all, contacts, groups, messages };

// A joined group that holds the keyword in its name or id (groupMatched), or
// else through exactly one member, the best-matching one.
struct GroupSearchResult {
    Group group;
    QList<GroupMember> matchedMembers;  // empty or one member
    bool groupMatched = false;
};

// One conversation whose local history holds the keyword.
struct MessageSearchResultItem {
    std::optional<ChatMessage> message;  // the newest hit
    QString conversationID;              // "c2c_<user>" or "group_<group>"
    std::optional<QString> conversationName;
    std::optional<QString> highlightedText;  // snippet with highlight spans
    bool isGroupChat = false;
    int messageCount = 0;  // the chat SDK's count of hits
    std::optional<QString> faceUrl;
    QList<ChatMessage> messages;  // the hits loaded, newest first

    // The first loaded hit, else `message`.
    std::optional<ChatMessage> currentMessage() const {
        if (!messages.isEmpty()) return messages.first();
        return message;
    }
};

// The global search of the main window. Replaced whole; without equality, so
// every replacement counts as a change.
struct SearchState {
    QString keyword;  // trimmed; empty: no search
    SearchType searchType = SearchType::all;
    bool isSearching = false;
    std::optional<QString> error;
    QList<Contact> matchedContacts;
    QList<GroupSearchResult> matchedGroups;
    QList<MessageSearchResultItem> messageResults;
    int messagesTotalCount = 0;  // conversations with hits, from the first page
    int messagesCurrentPage = 0;
    bool messagesHasMore = true;

    // A field left unset keeps its value, except `error`, which every change
    // that does not set it clears.
    struct Changes {
        std::optional<QString> keyword = {};
        std::optional<SearchType> searchType = {};
        std::optional<bool> isSearching = {};
        std::optional<QString> error = {};
        std::optional<QList<Contact>> matchedContacts = {};
        std::optional<QList<GroupSearchResult>> matchedGroups = {};
        std::optional<QList<MessageSearchResultItem>> messageResults = {};
        std::optional<int> messagesTotalCount = {};
        std::optional<int> messagesCurrentPage = {};
        std::optional<bool> messagesHasMore = {};
    };
    SearchState copyWith(Changes changes) const;

    bool hasContacts() const { return !matchedContacts.isEmpty(); }
    bool hasGroups() const { return !matchedGroups.isEmpty(); }
    bool hasMessages() const { return !messageResults.isEmpty(); }
    bool hasAnyResults() const { return hasContacts() || hasGroups() || hasMessages(); }
};

}  // namespace velora
