#pragma once

#include <QByteArray>
#include <QString>

#include <optional>

typedef struct evp_pkey_st EVP_PKEY;

namespace velora::devserver {

// The key pair that protects passwords on their way in: clients fetch the
// public half ("/auth/public-key"), encrypt with RSA PKCS#1 v1.5 and send
// Base64. A new pair is made at every start; clients fetch the key before
// each use.
class PasswordKeyPair {
public:
    PasswordKeyPair() = default;
    ~PasswordKeyPair();
    PasswordKeyPair(const PasswordKeyPair&) = delete;
    PasswordKeyPair& operator=(const PasswordKeyPair&) = delete;

    // Makes a fresh RSA-2048 pair. False when the crypto library fails.
    bool generate();
    // SubjectPublicKeyInfo PEM text; empty before generate().
    QString publicKeyPem() const { return publicPem_; }
    // The UTF-8 text inside a Base64 ciphertext; none when it is not one of ours.
    std::optional<QString> decrypt(const QString& base64) const;

private:
    EVP_PKEY* key_ = nullptr;
    QString publicPem_;
};

// Stored password form: "pbkdf2-sha256$<iterations>$<salt b64>$<hash b64>".
class PasswordHash {
public:
    // Empty when no random salt could be had.
    static QString make(const QString& password);
    // Constant-time comparison against a stored form; false for anything malformed.
    static bool verify(const QString& password, const QString& stored);
};

// The account password rule: 8 to 32 characters with at least one ASCII
// letter and one ASCII digit.
bool isAcceptablePassword(const QString& password);

}  // namespace velora::devserver
