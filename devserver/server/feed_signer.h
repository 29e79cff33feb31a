#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

typedef struct evp_pkey_st EVP_PKEY;

namespace velora::devserver {

// The Ed25519 key that signs the update feed. The private key lives in a PEM
// file readable by the owner only; the public key is what a client build is
// configured with.
class FeedSigner {
public:
    FeedSigner() = default;
    ~FeedSigner();
    FeedSigner(const FeedSigner&) = delete;
    FeedSigner& operator=(const FeedSigner&) = delete;

    // Reads the key from `keyFile`; when the file does not exist and `create`
    // is set, makes a new key and stores it there first. Error text on failure.
    std::optional<QString> load(const QString& keyFile, bool create);

    // The 64-byte detached signature of `data`; empty on failure.
    QByteArray sign(const QByteArray& data) const;
    // SubjectPublicKeyInfo PEM of the public key.
    QString publicKeyPem() const;

private:
    EVP_PKEY* key_ = nullptr;
};

}  // namespace velora::devserver
