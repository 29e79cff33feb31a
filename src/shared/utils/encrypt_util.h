#pragma once

#include <QString>

namespace velora {

struct EncryptResult {
    bool ok = false;
    QString value;  // Base64 ciphertext when ok
    QString error;  // "RSA 加密失败: …" otherwise
};

class EncryptUtil {
public:
    // 64 lower-case hexadecimal characters: SHA-256 of the UTF-8 bytes.
    static QString sha256(const QString& text);
    // RSA with PKCS#1 v1.5 padding; the key is PEM text (SubjectPublicKeyInfo
    // or PKCS#1 RSA public key). Random padding: each call gives another result.
    static EncryptResult encryptByRsa(const QString& plainText, const QString& publicKeyPem);
};

}  // namespace velora
