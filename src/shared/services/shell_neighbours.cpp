/*
 * Lets the shell call feature hooks whether or not they are registered. Features write into the
 * shared instance from current(), and each wrapper tests its hook before calling it, because an
 * empty std::function throws when called. Without a hook the wrappers fall back to 0, empty text,
 * no action or an empty list widget.
 */
#include "shared/services/shell_neighbours.h"

#include <QListWidget>

namespace velora {

namespace {
// The list column until the list pages exist: an empty list.
QWidget* emptyList(const QString& name) {
    // Made without a parent, so whoever receives the list has to give it one or delete it.
    auto* list = new QListWidget;
    list->setObjectName(name);
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(QStringLiteral("QListWidget{background:white;}"));
    return list;
}
}  // namespace

ShellNeighbours& ShellNeighbours::current() {
    static ShellNeighbours n;
    return n;
}

// Assigns over the shared object instead of replacing it, so references from current() stay valid
// while their hooks become empty.
void ShellNeighbours::reset() { current() = ShellNeighbours(); }

int ShellNeighbours::watchConversationUnread(ProviderContainer& c, QObject* watcher,
                                             std::function<void(int)> onChange) const {
    // Without a hook, onChange is dropped. A hook registered later does not reach this watcher, so
    // registration has to come before the watch.
    return conversationUnread ? conversationUnread(c, watcher, std::move(onChange)) : 0;
}

int ShellNeighbours::watchFriendRequestUnread(ProviderContainer& c, QObject* watcher,
                                              std::function<void(int)> onChange) const {
    return friendRequestUnread ? friendRequestUnread(c, watcher, std::move(onChange)) : 0;
}

QString ShellNeighbours::openConversationId(ProviderContainer& c) const {
    return currentConversationId ? currentConversationId(c) : QString();
}

void ShellNeighbours::setOpenConversation(ProviderContainer& c, const QString& conversationID) const {
    if (setCurrentConversation) setCurrentConversation(c, conversationID);
}

void ShellNeighbours::clearOpenConversation(ProviderContainer& c) const {
    if (clearCurrentConversation) clearCurrentConversation(c);
}

void ShellNeighbours::setAsideOpenConversation(ProviderContainer& c) const {
    if (setAsideCurrentConversation) setAsideCurrentConversation(c);
}

void ShellNeighbours::clearGlobalSearch(ProviderContainer& c) const {
    if (clearSearch) clearSearch(c);
}

QWidget* ShellNeighbours::buildConversationList(ProviderContainer& c, SearchFocusController* search) const {
    // A hook that returns null is treated like a missing one, so the caller gets a widget either
    // way.
    QWidget* page = conversationListPage ? conversationListPage(c, search) : nullptr;
    return page ? page : emptyList(QStringLiteral("emptyConversationList"));
}

QWidget* ShellNeighbours::buildContactsList(ProviderContainer& c, SearchFocusController* search) const {
    QWidget* page = contactsListPage ? contactsListPage(c, search) : nullptr;
    return page ? page : emptyList(QStringLiteral("emptyContactsList"));
}

}  // namespace velora
