#pragma once

#include <QByteArray>
#include <QString>

namespace velora::devserver {

// What the chat-service core needs to run.
struct CoreConfig {
    qint64 appID = 0;               // the one chat application this service serves
    QByteArray secret;              // key of the user signatures (at least 16 bytes, never logged)
    QString databasePath = QStringLiteral(":memory:");  // a file for the server program
    QString mediaBaseUrl;           // URL prefix under which uploaded chat media are served
};

}  // namespace velora::devserver
