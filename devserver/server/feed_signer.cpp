/*
 * Loads or creates an Ed25519 private key, signs bytes with it and exports its public half, all
 * through OpenSSL. Until load() succeeds, sign() and publicKeyPem() return empty results. A new
 * key is written to disk and then read back the same way as an existing one, so the key in use is
 * the one the file holds. FeedSigner owns the key and frees it on reload and destruction.
 */
#include "devserver/server/feed_signer.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <openssl/bio.h>
#include <openssl/evp.h>
#include <openssl/pem.h>

#include <memory>

namespace velora::devserver {

namespace {
struct BioFree {
    void operator()(BIO* b) const { BIO_free(b); }
};
struct CtxFree {
    void operator()(EVP_MD_CTX* c) const { EVP_MD_CTX_free(c); }
};
using BioPtr = std::unique_ptr<BIO, BioFree>;

// The pointer leads into the BIO's own buffer, so the bytes are copied before the caller frees the
// BIO.
QByteArray bioText(BIO* bio) {
    char* data = nullptr;
    const long size = BIO_get_mem_data(bio, &data);
    return size > 0 ? QByteArray(data, size) : QByteArray();
}

// The caller owns the returned key and must free it.
EVP_PKEY* readPrivateKey(const QByteArray& pem) {
    BioPtr bio(BIO_new_mem_buf(pem.constData(), static_cast<int>(pem.size())));
    if (!bio) return nullptr;
    return PEM_read_bio_PrivateKey(bio.get(), nullptr, nullptr, nullptr);
}

// Writes the new key beside its final name (owner-only), then renames it, so
// a failed write never leaves a half key under the real name.
std::optional<QString> storeNewKey(EVP_PKEY* key, const QString& keyFile) {
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PrivateKey(bio.get(), key, nullptr, nullptr, 0, nullptr, nullptr) != 1)
        return QStringLiteral("cannot encode the feed key");
    const QByteArray pem = bioText(bio.get());
    const QString dir = QFileInfo(keyFile).absolutePath();
    if (!QDir().mkpath(dir)) return QStringLiteral("cannot create %1").arg(dir);
    // This also changes a folder that already existed, so other users lose access to everything
    // beside the key.
    QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    const QString temp = keyFile + QStringLiteral(".new");
    // NewOnly below fails on an existing file, so a leftover from an interrupted run has to go
    // first.
    QFile::remove(temp);
    QFile out(temp);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
        out.write(pem) != pem.size() || !out.flush()) {
        out.remove();
        return QStringLiteral("cannot write %1").arg(temp);
    }
    out.close();
    // QFile::rename does not overwrite, so a key already stored under the final name is kept and
    // this call fails.
    if (!out.rename(keyFile)) {
        out.remove();
        return QStringLiteral("cannot store %1").arg(keyFile);
    }
    return std::nullopt;
}
}  // namespace

FeedSigner::~FeedSigner() { EVP_PKEY_free(key_); }

std::optional<QString> FeedSigner::load(const QString& keyFile, bool create) {
    // The old key goes first, so a failed reload leaves no key rather than the earlier one.
    EVP_PKEY_free(key_);
    key_ = nullptr;
    if (!QFileInfo::exists(keyFile)) {
        if (!create) return QStringLiteral("feed key file %1 does not exist").arg(keyFile);
        EVP_PKEY* fresh = EVP_PKEY_Q_keygen(nullptr, nullptr, "ED25519");
        if (!fresh) return QStringLiteral("cannot generate the feed key");
        const auto error = storeNewKey(fresh, keyFile);
        EVP_PKEY_free(fresh);
        if (error) return error;
    }
    QFile in(keyFile);
    if (!in.open(QIODevice::ReadOnly)) return QStringLiteral("cannot read %1").arg(keyFile);
    EVP_PKEY* key = readPrivateKey(in.readAll());
    // EVP_PKEY_free accepts null, so one branch serves both an unreadable PEM and a key of another
    // type.
    if (!key || EVP_PKEY_get_id(key) != EVP_PKEY_ED25519) {
        EVP_PKEY_free(key);
        return QStringLiteral("%1 holds no Ed25519 private key").arg(keyFile);
    }
    key_ = key;
    return std::nullopt;
}

QByteArray FeedSigner::sign(const QByteArray& data) const {
    if (!key_) return {};
    std::unique_ptr<EVP_MD_CTX, CtxFree> ctx(EVP_MD_CTX_new());
    size_t length = 64;
    QByteArray signature(static_cast<qsizetype>(length), '\0');
    // Ed25519 does its own hashing, hence the null digest, and needs the whole message in one
    // call. EVP_DigestSign reads the buffer size from length and writes the signature size back.
    if (!ctx || EVP_DigestSignInit(ctx.get(), nullptr, nullptr, nullptr, key_) != 1 ||
        EVP_DigestSign(ctx.get(), reinterpret_cast<unsigned char*>(signature.data()), &length,
                       reinterpret_cast<const unsigned char*>(data.constData()), static_cast<size_t>(data.size())) != 1)
        return {};
    signature.resize(static_cast<qsizetype>(length));
    return signature;
}

QString FeedSigner::publicKeyPem() const {
    if (!key_) return {};
    BioPtr bio(BIO_new(BIO_s_mem()));
    if (!bio || PEM_write_bio_PUBKEY(bio.get(), key_) != 1) return {};
    return QString::fromLatin1(bioText(bio.get()));
}

}  // namespace velora::devserver
