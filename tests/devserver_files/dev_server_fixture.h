#pragma once

#include "dev_server_process.h"
#include "http_test_client.h"

#include <gtest/gtest.h>

#include <QJsonObject>
#include <QUrl>

namespace velora::test {

// A fresh velora-devserver per test, with a signed-in test account.
class DevServerTest : public ::testing::Test {
protected:
    struct Upload {
        QString uploadUrl;
        QString accessUrl;
        QString key() const { return QUrl(uploadUrl).path().mid(1); }
        QString query() const { return QUrl(uploadUrl).query(QUrl::FullyEncoded); }
        // The access URL on the content host's address (127.0.0.1).
        QString downloadUrl(quint16 contentPort) const {
            return QStringLiteral("http://127.0.0.1:%1/%2").arg(contentPort).arg(key());
        }
    };

    void SetUp() override {
        ASSERT_TRUE(server.start());
        token = control("/control/token", {{"accountId", "10001"}}).value("token").toString();
        ASSERT_FALSE(token.isEmpty());
    }

    // The data of a control call's envelope.
    QJsonObject control(const QString& path, const QJsonObject& body) {
        return http.postJson(server.apiUrl(path), body).value("data").toObject();
    }

    Upload requestUpload(const QString& type = QStringLiteral("generic"), const QString& ext = QStringLiteral("bin")) {
        const QJsonObject answer = http.postJson(server.apiUrl("/file/files"), {{"type", type}, {"ext", ext}}, token);
        const QJsonObject data = answer.value("data").toObject();
        return {data.value("uploadUrl").toString(), data.value("accessUrl").toString()};
    }

    // The head of a PUT to the content port for `key` with `query`.
    QByteArray putHead(const QString& key, const QString& query, std::optional<qint64> length,
                       const QByteArray& extra = {}) const {
        QByteArray head = "PUT /" + key.toLatin1();
        if (!query.isEmpty()) head += "?" + query.toLatin1();
        head += " HTTP/1.1\r\n";
        head += "Host: localhost:" + QByteArray::number(server.contentPort()) + "\r\n";
        if (length) head += "Content-Length: " + QByteArray::number(*length) + "\r\n";
        return head + extra + "\r\n";
    }

    DevServerProcess server;
    HttpTestClient http;
    QString token;
};

}  // namespace velora::test
