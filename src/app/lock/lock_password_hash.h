#pragma once

#include <QString>

#include <QCoroTask>

namespace velora {

// The app-lock password as it is kept on this device: a salted PBKDF2 hash
// (HMAC-SHA-256), never the password or a plain digest. The record is one
// line of text:
//
//     pbkdf2-sha256$<iterations>$<salt, Base64>$<hash, Base64>
//
// with a 16-byte random salt and a 32-byte hash. The password is trimmed
// before hashing, so leading and trailing spaces never matter.
class LockPasswordHash {
public:
    static constexpr int kIterations = 600'000;

    // A new record with a fresh salt; empty when the random source failed.
    static QString create(const QString& password);
    // Whether `password` matches `record`; false for a malformed record. The
    // hashes are compared in constant time.
    static bool verify(const QString& password, const QString& record);
    // Whether `record` has the shape above (iterations within bounds).
    static bool isWellFormed(const QString& record);

    // The same off the UI thread (the hash takes a noticeable moment).
    static QCoro::Task<QString> createAsync(QString password);
    static QCoro::Task<bool> verifyAsync(QString password, QString record);
};

}  // namespace velora
