#pragma once

#include <QHttpServerResponse>
#include <QJsonValue>
#include <QString>

namespace velora::devserver {

// The REST answer shape {"code","success","msg","data"}. Business failures,
// an expired token included, travel inside HTTP 200 as the client expects.
class Envelope {
public:
    static QHttpServerResponse ok(const QJsonValue& data = QJsonValue());
    static QHttpServerResponse fail(int code, const QString& msg);
    // Missing, unknown or expired token.
    static QHttpServerResponse unauthorized();
    static QJsonObject body(int code, bool success, const QString& msg, const QJsonValue& data);
};

}  // namespace velora::devserver
