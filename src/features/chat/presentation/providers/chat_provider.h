#pragma once

#include "features/chat/presentation/providers/chat_state.h"
#include "platform/clock/clock.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QSet>
#include <QString>

#include <optional>

namespace velora {

class ChatUploadProgress;
class ProviderContainer;

// The chat state of one conversation, kept from its first read until
// sign-out: loaded messages, paging, the located and highlighted message,
// the unread divider and the locally deleted messages.
class ChatNotifier : public Notifier<ChatState> {
    Q_OBJECT
public:
    ChatNotifier(ProviderContainer& container, QString conversationID, QObject* parent = nullptr);
    ~ChatNotifier() override;

    const QString& conversationID() const { return conversationID_; }

    // The periodic refresh: takes over `timer`, stopping a running one.
    void setHeartbeatTimer(ClockTimer timer);
    bool isHeartbeatRunning() const { return heartbeatTimer_ && heartbeatTimer_->isActive(); }
    void stopHeartbeat();

    // Forgets the message's upload progress (nothing for an empty id).
    void clearUploadProgress(const QString& msgID);
    // No target, no highlight time, no quote origin.
    void clearHighlight();
    // The chat's title (a friend's new remark, a group's new name).
    void updateShowName(const QString& showName);

private:
    // The group id for a group conversation, else nothing.
    std::optional<QString> getGroupID() const;
    // The upload progress of this conversation; nullptr while nothing watches it.
    ChatUploadProgress* progressNotifier() const;

    // Shared by every chat of the process, never emptied: messages whose
    // object-store upload runs, placeholders sent from this process, and
    // uploads already reported as interrupted.
    static QSet<QString>& activeCosUploads();
    static QSet<QString>& locallyInitiatedMsgIds();
    static QSet<QString>& interruptedHandled();

    ProviderContainer& container_;
    const QString conversationID_;
    std::optional<ClockTimer> heartbeatTimer_;
    std::optional<qint64> readTimestamp_;  // one-to-one read position, seconds
    std::optional<qint64> readSequence_;   // group read position, message sequence
    QSet<QString> revokedPinRemovals_;     // group id + ":" + message id
};

// One holder per conversation id; sign-out discards the whole family.
inline const ProviderFamily<ChatNotifier> chatProvider{
    QStringLiteral("chatProvider"),
    [](ProviderContainer& container, const QString& key) { return new ChatNotifier(container, key); },
    ProviderOptions{.keepAlive = true, .resetOnSignOut = true}};

}  // namespace velora
