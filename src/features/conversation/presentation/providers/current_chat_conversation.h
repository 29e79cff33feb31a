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
    // No chat open any more; the one that was open stops its refresh.
    void clear();

    // The open conversation's id, empty when none is open.
    QString currentId() const { return state().conversationID.value_or(QString()); }

private:
    ProviderContainer& container_;
};

// Sign-out resets it: a conversation left marked open would count as read
// and silence its notifications in the next session.
inline const Provider<CurrentChatConversation> currentChatConversationProvider{
    QStringLiteral("currentChatConversationProvider"),
    [](ProviderContainer& container) { return new CurrentChatConversation(container); },
    ProviderOptions{.keepAlive = true, .resetOnSignOut = true}};

}  // namespace velora
