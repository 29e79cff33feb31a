#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velora::devserver {

// What a pre-signed upload URL allows: one PUT of at most maxBytes to one key
// until the expiry.
struct UploadGrant {
    QString key;
    qint64 expiresAtSecs = 0;
    qint64 maxBytes = 0;
};

// Signs and checks the query of pre-signed upload URLs: an HMAC-SHA256 with a
// server secret over the key, the expiry and the size limit.
class UploadSigner {
public:
    enum class Verdict { Valid, BadSignature, Expired };

    explicit UploadSigner(QByteArray secret) : secret_(std::move(secret)) {}

    // "exp=…&max=…&sig=…" for the grant.
    QString query(const UploadGrant& grant) const;
    // Checks a request's raw query for `key`. On Valid, `grant` holds the limits.
    Verdict verify(const QString& key, const QByteArray& rawQuery, qint64 nowSecs, UploadGrant* grant) const;

private:
    QByteArray mac(const UploadGrant& grant) const;
    QByteArray secret_;
};

}  // namespace velora::devserver
