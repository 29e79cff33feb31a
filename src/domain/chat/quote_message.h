#pragma once

#include "shared/utils/ordered_json.h"

#include <QJsonObject>
#include <QString>

#include <optional>

namespace velora {

// A reply's reference to the message it quotes.
struct QuoteMessage {
    QString messageID;
    QString text;
    std::optional<QString> senderNickname;
    int messageType = 1;
    bool isRevoked = false;

    struct CloudDataArgs {
        QString messageID = {};
        int messageType = 1;
        std::optional<QString> senderNickname = {};
        QString text = {};
    };

    // Absent keys give the defaults; "isRevoked" is true only for the boolean
    // true. Nothing when a key holds a value of the wrong kind.
    static std::optional<QuoteMessage> fromJson(const QJsonObject& json);
    // Exactly "messageID", "text", "senderNickname", "messageType", "isRevoked".
    OrderedJsonObject toJson() const;
    // The reply's cloud custom data: {"quote": {"messageID", "text",
    // "senderNickname", "messageType"}}. The revoked flag never travels.
    static QString createCloudCustomData(const CloudDataArgs& args);
    // The quote read from a message's cloud custom data; nothing for an empty
    // or unreadable text or one without a "quote" object.
    static std::optional<QuoteMessage> fromCloudCustomData(const QString& cloudCustomData);
    // The same quote, marked revoked.
    QuoteMessage copyWith() const;
};

}  // namespace velora
