#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

namespace velora::devserver {

class FeedSigner;

// The content host's fixed documents: the version file, the update feed with
// its detached signature, and the agreement and privacy pages. The version
// file and the feed are set through the control API and kept in the data
// folder as the exact bytes given.
class SiteContent {
public:
    struct Document {
        QByteArray contentType;
        QByteArray body;
    };

    SiteContent(const QString& dataDir, const FeedSigner* signer);

    // Reads what an earlier run stored. Error text on failure.
    std::optional<QString> load();

    // Both take a JSON object's bytes; error text when they are not one or
    // cannot be stored.
    std::optional<QString> setVersionFile(const QByteArray& json);
    std::optional<QString> setFeed(const QByteArray& json);

    // The document served at `path`, or none (a document not set yet included).
    std::optional<Document> document(const QByteArray& path) const;

private:
    std::optional<QString> store(const QString& name, const QByteArray& bytes);
    bool signFeed();

    QString siteDir_;
    const FeedSigner* signer_;
    QByteArray versionFile_;
    QByteArray feed_;
    QByteArray feedSignature_;  // Base64 of the Ed25519 signature
};

}  // namespace velora::devserver
