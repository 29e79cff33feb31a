#include "features/call/application/call_peer_heartbeat.h"

#include "platform/chat_sdk/sdk_message.h"
#include "shared/utils/log_util.h"

#include <QJsonDocument>
#include <QJsonParseError>

namespace velora {

namespace {
const QString kHeartbeatType = QStringLiteral("call_heartbeat");
}  // namespace

bool CallPeerHeartbeat::isHeartbeatMessage(const SdkMessage& message) {
    const std::optional<QJsonObject> data = parseCustomData(message);
    return data && isHeartbeatCustomData(*data);
}

bool CallPeerHeartbeat::isHeartbeatCustomData(const QJsonObject& data) {
    return !data.isEmpty() && data.value(QLatin1String("type")).toString() == kHeartbeatType;
}

std::optional<QJsonObject> CallPeerHeartbeat::parseCustomData(const SdkMessage& message) {
    // The element record itself (data, description, extension) has no "type"
    // of its own to fall back on, so only its data can name a heartbeat.
    if (!message.customElem || message.customElem->data.isEmpty()) return std::nullopt;
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(message.customElem->data.toUtf8(), &err);
    if (err.error != QJsonParseError::NoError) {
        Log::w(QStringLiteral("Parse call heartbeat failed: ") + err.errorString());
        return std::nullopt;
    }
    if (!doc.isObject()) return std::nullopt;
    return doc.object();
}

}  // namespace velora
