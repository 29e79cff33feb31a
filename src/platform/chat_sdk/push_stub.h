#pragma once

#include "platform/chat_sdk/sdk_result.h"

#include <QString>

#include <QCoroTask>

#include <functional>
#include <optional>
#include <vector>

namespace velora {

// A push message as the push listener reads it.
struct OfflinePushMessage {
    QString title;
    QString desc;
    QString ext;
    QString msgID;
    // For logs: the message id and the lengths only, never the texts.
    QString toLogText() const;
};

class OfflinePushListener {
public:
    virtual ~OfflinePushListener() = default;
    virtual void onRecvPushMessage(const OfflinePushMessage& /*message*/) {}
    virtual void onRevokePushMessage(const QString& /*msgID*/) {}
    virtual void onNotificationClicked(const QString& /*ext*/) {}
};

// The offline push component. This platform has no offline push:
// registration succeeds, nothing is ever delivered, no callback ever runs,
// and nothing leaves the device. Answers come from the event loop, never
// inside the call.
class OfflinePush {
public:
    // ext, and the group or user id of the clicked notification when known.
    using ClickCallback = std::function<void(const QString& ext, const std::optional<QString>& groupID,
                                             const std::optional<QString>& userID)>;

    static OfflinePush& instance();

    // Success once registered (always here).
    QCoro::Task<SdkCode> registerPush(ClickCallback onNotificationClicked);
    // Success; harmless when not registered.
    QCoro::Task<SdkCode> unRegisterPush();
    void disablePostNotificationInForeground(bool disable) { foregroundPostingDisabled_ = disable; }
    void addPushListener(OfflinePushListener* listener);
    void removePushListener(OfflinePushListener* listener);

    bool isRegistered() const { return registered_; }
    bool isForegroundPostingDisabled() const { return foregroundPostingDisabled_; }
    int listenerCount() const { return static_cast<int>(listeners_.size()); }

private:
    bool registered_ = false;
    bool foregroundPostingDisabled_ = false;
    ClickCallback onClicked_;
    std::vector<OfflinePushListener*> listeners_;
};

}  // namespace velora
