#pragma once

#include <QObject>
#include <QString>
#include <QWidget>

#include <functional>

namespace velora {

class ProviderContainer;
class SearchFocusController;

// What the desktop shell reads and calls of holders that later features own:
// the conversation list (its unread total and its list page), the friend
// requests (their unread count), the contact list page, the open-conversation
// marker and the global search. Each feature fills its own entries when it
// registers its routes; until then the defaults stand: counts of 0, no open
// conversation, nothing to clear, and an empty list in the list column.
struct ShellNeighbours {
    // Reads a count of `container` and calls `onChange` with the new count
    // whenever it changes, for as long as `watcher` lives.
    using CountWatch =
        std::function<int(ProviderContainer& container, QObject* watcher, std::function<void(int)> onChange)>;
    using ListPage = std::function<QWidget*(ProviderContainer& container, SearchFocusController* search)>;

    CountWatch conversationUnread;   // ConversationState.totalUnreadCount
    CountWatch friendRequestUnread;  // FriendRequestsState.unreadCount
    // CurrentChatConversation.reopenId: the open conversation, else the one
    // a switch to the contacts tab set aside; empty when there is none.
    std::function<QString(ProviderContainer&)> currentConversationId;
    // CurrentChatConversation.setConversationId.
    std::function<void(ProviderContainer&, const QString&)> setCurrentConversation;
    // CurrentChatConversation.clear.
    std::function<void(ProviderContainer&)> clearCurrentConversation;
    // CurrentChatConversation.setAside.
    std::function<void(ProviderContainer&)> setAsideCurrentConversation;
    // SearchNotifier.clearSearch.
    std::function<void(ProviderContainer&)> clearSearch;
    ListPage conversationListPage;  // DesktopConversationPage
    ListPage contactsListPage;      // DesktopContactsPage

    // The registered entries (features write into it).
    static ShellNeighbours& current();
    // Back to the defaults (tests).
    static void reset();

    // The calls the shell makes, with the defaults where nothing is registered.
    int watchConversationUnread(ProviderContainer& c, QObject* watcher, std::function<void(int)> onChange) const;
    int watchFriendRequestUnread(ProviderContainer& c, QObject* watcher, std::function<void(int)> onChange) const;
    QString openConversationId(ProviderContainer& c) const;
    void setOpenConversation(ProviderContainer& c, const QString& conversationID) const;
    void clearOpenConversation(ProviderContainer& c) const;
    void setAsideOpenConversation(ProviderContainer& c) const;
    void clearGlobalSearch(ProviderContainer& c) const;
    QWidget* buildConversationList(ProviderContainer& c, SearchFocusController* search) const;
    QWidget* buildContactsList(ProviderContainer& c, SearchFocusController* search) const;
};

}  // namespace velora
