#pragma once

#include "dev_server_process.h"
#include "http_test_client.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonObject>
#include <QJsonValue>

namespace velora::test {

// One envelope answer of the REST or control API.
struct Answer {
    int status = 0;  // HTTP status
    QJsonObject envelope;

    int code() const { return envelope.value("code").toInt(-1); }
    bool ok() const { return status == 200 && code() == 0 && envelope.value("success").toBool(); }
    QString msg() const { return envelope.value("msg").toString(); }
    QJsonValue data() const { return envelope.value("data"); }
    QJsonObject object() const { return data().toObject(); }
};

// A fresh velora-devserver per test (demo data with a known password), an
// enterprise code "TEST01" and helpers for the REST API under /api and the
// control API.
class AccountApiTest : public ::testing::Test {
protected:
    static constexpr const char* kDemoPassword = "Demo2024pass";
    static constexpr const char* kPassword = "Secret123abc";
    static constexpr const char* kCode = "TEST01";

    void SetUp() override;

    // REST call: `path` below /api, an optional JSON body (or raw bytes) and token.
    Answer call(const QByteArray& verb, const QString& path, const QByteArray& body = {}, const QString& token = {});
    Answer get(const QString& path, const QString& token = {}) { return call("GET", path, {}, token); }
    Answer post(const QString& path, const QJsonObject& body, const QString& token = {});
    Answer put(const QString& path, const QJsonObject& body, const QString& token = {});
    // Control API call (`path` below /control); GET when `body` is empty.
    Answer control(const QString& path, const QJsonObject& body = {});

    // RSA-encrypted with the key the server hands out now.
    QString encrypt(const QString& password);
    // Asks for an SMS code and reads it through the control API.
    QString smsCode(const QString& phone);
    // Moves the server clock.
    void setClockOffset(qint64 ms);
    // Holds the server's clock (the chat service's too) at `atMs` since the
    // epoch; 0 lets it run again.
    void holdClock(qint64 atMs);

    // A seeded account (password optional, bound to `code` with `role` when
    // a code is given); its account id as text.
    QString seedAccount(const QString& phone, const QString& password = QString::fromLatin1(kPassword),
                        const QString& code = QString::fromLatin1(kCode), const QString& role = QStringLiteral("MEMBER"));
    Answer loginPassword(const QString& principal, const QString& password);
    // Signs in by password and answers the token ("" on failure).
    QString tokenFor(const QString& principal, const QString& password = QString::fromLatin1(kPassword));

    DevServerProcess server;
    HttpTestClient http;
};

}  // namespace velora::test
