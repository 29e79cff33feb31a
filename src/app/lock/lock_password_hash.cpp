/*
 * Turns a password into a one-line text record and checks a password against such a record.
 * create() draws a salt and both it and verify() go through derive(), so the two sides trim and
 * encode the password alike. Each record is checked by parse() before its values are used. The
 * async variants run the same functions on the work pool and resume the caller with the result.
 */
#include "app/lock/lock_password_hash.h"

#include "platform/async/work_pool.h"
#include "shared/utils/crypto_library.h"

#include <QByteArray>
#include <QStringList>
#include <QtConcurrent/QtConcurrentRun>

#include <QCoroFuture>


#include <optional>

namespace velora {

namespace {
const QString kScheme = QStringLiteral("pbkdf2-sha256");
constexpr int kSaltBytes = 16;
constexpr int kHashBytes = 32;
// kIterations must stay within these bounds, or parse() would reject the records that create()
// writes.
constexpr int kMinIterations = 100'000;
constexpr int kMaxIterations = 10'000'000;

struct Record {
    int iterations = 0;
    QByteArray salt;
    QByteArray hash;
};

std::optional<QByteArray> decodeBase64(const QString& text) {
    const auto decoded = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded) return std::nullopt;
    return *decoded;
}

std::optional<Record> parse(const QString& text) {
    const QStringList parts = text.split(QLatin1Char('$'));
    // Base64 has no '$', so a well-formed record splits into exactly four parts.
    if (parts.size() != 4 || parts[0] != kScheme) return std::nullopt;
    bool ok = false;
    const int iterations = parts[1].toInt(&ok);
    if (!ok || iterations < kMinIterations || iterations > kMaxIterations) return std::nullopt;
    const auto salt = decodeBase64(parts[2]);
    const auto hash = decodeBase64(parts[3]);
    // The exact sizes matter later: verify() compares kHashBytes bytes without looking at the
    // length again.
    if (!salt || !hash || salt->size() != kSaltBytes || hash->size() != kHashBytes) return std::nullopt;
    return Record{iterations, *salt, *hash};
}

std::optional<QByteArray> derive(const QString& password, const QByteArray& salt, int iterations) {
    const QByteArray secret = password.trimmed().toUtf8();
    const CryptoLibrary* c = CryptoLibrary::get();
    if (!c) return std::nullopt;
    QByteArray out(kHashBytes, '\0');
    const int ok = c->PKCS5_PBKDF2_HMAC(secret.constData(), static_cast<int>(secret.size()),
                                     reinterpret_cast<const unsigned char*>(salt.constData()),
                                     static_cast<int>(salt.size()), iterations, c->EVP_sha256(), kHashBytes,
                                     reinterpret_cast<unsigned char*>(out.data()));
    if (ok != 1) return std::nullopt;
    return out;
}
}  // namespace

// Also empty when the crypto library is missing or the derivation fails. A full record has 90
// characters: 13 for the scheme, 6 for 600000, 24 and 44 for the Base64 of 16 and 32 bytes, and
// three separators.
QString LockPasswordHash::create(const QString& password) {
    const CryptoLibrary* c = CryptoLibrary::get();
    if (!c) return {};
    QByteArray salt(kSaltBytes, '\0');
    if (c->RAND_bytes(reinterpret_cast<unsigned char*>(salt.data()), kSaltBytes) != 1) return {};
    const auto hash = derive(password, salt, kIterations);
    if (!hash) return {};
    return QStringLiteral("%1$%2$%3$%4")
        .arg(kScheme)
        .arg(kIterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(hash->toBase64()));
}

bool LockPasswordHash::verify(const QString& password, const QString& record) {
    const auto parsed = parse(record);
    if (!parsed) return false;
    // The count comes from the record, not from kIterations, so existing records still verify
    // after that constant is changed within the bounds.
    const auto hash = derive(password, parsed->salt, parsed->iterations);
    if (!hash) return false;
    // derive() succeeded, so the library is loaded.
    return CryptoLibrary::get()->CRYPTO_memcmp(hash->constData(), parsed->hash.constData(), kHashBytes) == 0;
}

bool LockPasswordHash::isWellFormed(const QString& record) { return parse(record).has_value(); }

QCoro::Task<QString> LockPasswordHash::createAsync(QString password) {
    // The password is captured by value, so the worker thread has its own copy.
    auto future = QtConcurrent::run(workPool(), [password]() { return create(password); });
    const QString record = co_await future;
    co_return record;
}

QCoro::Task<bool> LockPasswordHash::verifyAsync(QString password, QString record) {
    auto future = QtConcurrent::run(workPool(), [password, record]() { return verify(password, record); });
    const bool matches = co_await future;
    co_return matches;
}

}  // namespace velora
