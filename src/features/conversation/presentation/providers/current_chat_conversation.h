#pragma once

#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QString>

#include <optional>

namespace velora {

class ProviderContainer;

// The conversation the chat pane shows (none when no chat is open), and the
// one it showed before.
struct CurrentConversationInfo {
    std::optional<QString> conversationID;
    std::optional<QString> previousConversationID;

    bool operator==(const CurrentConversationInfo&) const = default;
};

class CurrentChatConversation : public Notifier<CurrentConversationInfo> {
    Q_OBJECT
public:
    explicit CurrentChatConversation(ProviderContainer& container, QObject* parent = nullptr)
        : Notifier<CurrentConversationInfo>({}, parent), container_(container) {}

    // Makes `conversationID` the open chat. Switching away from another chat
    // stops its refresh and clears its highlight; the same id changes nothing.
    void setConversationId(const QString& conversationID);
    // No chat open any more; the one that was open stops its refresh, and
    // none is kept to come back to.
    void clear();
    // The chat pane gives way to another tab: the open chat is open no more
    // (it stops its refresh, and what arrives in it counts as unread), but
    // the conversations tab brings it back.
    void setAside();

    // The open conversation's id, empty when none is open.
    QString currentId() const { return state().conversationID.value_or(QString()); }
    // The chat the conversations tab shows: the open one, else the one set
    // aside while the list still holds it (it may have been deleted, or its
    // group left, meanwhile); empty when there is none.
    QString reopenId() const;

private:
    void close();

    ProviderContainer& container_;
    QString setAside_;
};

// Sign-out resets it: a conversation left marked open would count as read
// and silence its notifications in the next session.
inline const Provider<CurrentChatConversation> currentChatConversationProvider{
    QStringLiteral("currentChatConversationProvider"),
    [](ProviderContainer& container) { return new CurrentChatConversation(container); },
    ProviderOptions{.keepAlive = true, .resetOnSignOut = true}};

}  // namespace velora
