#pragma once

#include "platform/chat_sdk/sdk_message.h"

#include <QHash>
#include <QJsonObject>
#include <QList>
#include <QString>

#include <optional>

namespace velora {

// The device-local part of the SDK for one signed-in user: the local integer
// and local text of messages, and the messages that never reached the
// service (kept as failed, with the arguments of their send so they can be
// sent again). One SQLite file per user under the application data
// directory, readable by the owner only. Nothing here ever leaves the device.
class SdkLocalStore {
public:
    explicit SdkLocalStore(const QString& userID);
    ~SdkLocalStore();
    SdkLocalStore(const SdkLocalStore&) = delete;
    SdkLocalStore& operator=(const SdkLocalStore&) = delete;

    bool isOpen() const { return open_; }
    static QString pathFor(const QString& userID);

    bool setLocalInt(const QString& msgID, int value);
    bool setLocalData(const QString& msgID, const QString& data);
    // Fills localCustomInt/localCustomData of messages with stored values.
    void apply(SdkMessage& message) const;
    void apply(QList<SdkMessage>& messages) const;

    // A message whose send never reached the service, with its send arguments.
    struct Unsent {
        SdkMessage message;
        QJsonObject sendArgs;
    };
    bool saveUnsent(const SdkMessage& message, const QJsonObject& sendArgs);
    void removeUnsent(const QString& msgID);
    // Drops every unsent message of one conversation (its history was cleared).
    void removeUnsentOf(const QString& conversationID);
    std::optional<Unsent> unsent(const QString& msgID) const;
    // The unsent messages of one conversation, oldest first.
    QList<SdkMessage> unsentOf(const QString& conversationID) const;
    // The newest unsent message of each conversation that has one.
    QHash<QString, SdkMessage> newestUnsent() const;

private:
    QString connection_;
    bool open_ = false;
};

}  // namespace velora
