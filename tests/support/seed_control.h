#pragma once

// Header only, so that benchmarks (which have their own main) can use it
// beside the tests: #include "tests/support/seed_control.h".

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QNetworkRequest>
#include <QString>
#include <QUrl>

namespace velora::test {

struct ControlSeedResult {
    bool ok = false;
    QString error;     // why not, when not ok
    QJsonObject data;  // {"conversations", "messages", "groupID", "groupMessages", "elapsedMs"}
};

// Seeds chats on a running velora-devserver through POST /control/seed:
// `conversations` one-to-one conversations of `userID` with new peers and a
// chat with `peerUserID` of `messages` messages of every kind, and a group.
// Runs the event loop while it waits, at most `timeoutMs`.
inline ControlSeedResult seedThroughControlApi(quint16 apiPort, const QString& userID, const QString& peerUserID,
                                               int conversations, int messages, int timeoutMs = 120000) {
    QNetworkAccessManager nam;
    QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/control/seed").arg(apiPort)));
    request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
    request.setTransferTimeout(timeoutMs);
    const QJsonObject body{{QStringLiteral("userID"), userID},
                           {QStringLiteral("peerUserID"), peerUserID},
                           {QStringLiteral("conversations"), conversations},
                           {QStringLiteral("messages"), messages}};
    QNetworkReply* reply = nam.post(request, QJsonDocument(body).toJson(QJsonDocument::Compact));
    const QDeadlineTimer deadline(timeoutMs);
    while (!reply->isFinished() && !deadline.hasExpired())
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
    ControlSeedResult result;
    if (!reply->isFinished()) {
        reply->abort();
        result.error = QStringLiteral("no answer in time");
    } else if (reply->error() != QNetworkReply::NoError) {
        result.error = reply->errorString();
    } else {
        const QJsonObject envelope = QJsonDocument::fromJson(reply->readAll()).object();
        result.ok = envelope.value(QLatin1String("code")).toInt(-1) == 0;
        result.data = envelope.value(QLatin1String("data")).toObject();
        if (!result.ok) result.error = envelope.value(QLatin1String("msg")).toString();
    }
    reply->deleteLater();
    return result;
}

}  // namespace velora::test
