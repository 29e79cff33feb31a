#pragma once

#include <QByteArray>
#include <QString>

#include <optional>
#include <variant>

namespace velora {

// The update feed: {"version", "build", "url", "notes", "published"}, served
// with a detached Ed25519 signature over its exact bytes.
struct UpdateFeed {
    QString version;    // dotted numbers, such as 1.2.0
    qint64 build = 0;
    QString url;        // the download page
    QString notes;
    QString published;  // ISO time, as given
};

class FeedUpdateUtil {
public:
    // True only when `signatureText` (Base64 of a 64-byte signature, white
    // space around it allowed) is a valid Ed25519 signature of `feed` under
    // `publicKeyPem` (an Ed25519 SubjectPublicKeyInfo PEM). Any other key
    // type, a malformed key or signature, or a mismatch is false.
    static bool verifySignature(const QByteArray& feed, const QByteArray& signatureText, const QString& publicKeyPem);

    // Reads a feed whose signature has been checked. An error text when it is
    // no JSON object, "version" is not a dotted version text, or a field has
    // the wrong type.
    static std::variant<UpdateFeed, QString> parseFeed(const QByteArray& feed);
};

}  // namespace velora
