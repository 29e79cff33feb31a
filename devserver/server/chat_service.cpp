/*
 * Brings up the chat core, its gateway and the image route, in that order, on an API server that
 * is already running. start() first obtains the signing secret from the data folder, because the
 * core's configuration needs it, and stops at the first step that fails. The secret is made on
 * demand and then read back and checked like one from an earlier run. The gateway and the media
 * route both work on the core owned here.
 */
#include "devserver/server/chat_service.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/media_store.h"
#include "devserver/server/api_server.h"
#include "devserver/server/chat_gateway.h"
#include "devserver/server/secure_random.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHttpServer>
#include <QHttpServerResponse>
#include <QRegularExpression>

namespace velora::devserver {

namespace {
constexpr int kSecretBytes = 32;

// Chat images by their unguessable key; no token, like the object store's
// downloads.
void installMediaRoute(ApiServer& api, ChatCore& core) {
    api.http().route(QString::fromLatin1(ChatService::kMediaPath) + QStringLiteral("/<arg>"),
                     QHttpServerRequest::Method::Get, [&core](const QString& key) {
        static const QRegularExpression keyForm(QRegularExpression::anchoredPattern(QStringLiteral("[0-9a-f]{64}")));
        // The key must have the exact form before the store is asked; a malformed key and an
        // unknown one get the same 404.
        const auto record = keyForm.match(key).hasMatch() ? MediaStore(core).find(key, true) : std::nullopt;
        if (!record) return QHttpServerResponse(QHttpServerResponder::StatusCode::NotFound);
        QHttpServerResponse response(record->mimeType.toLatin1(), record->data);
        // Tells browsers to keep to the stored MIME type and not to guess another from the bytes.
        response.addHeader(QByteArrayLiteral("X-Content-Type-Options"), QByteArrayLiteral("nosniff"));
        return response;
    });
}
}  // namespace

// Defined here, where ChatCore and ChatGateway are complete types, as the unique_ptr members need;
// the header only declares them.
ChatService::ChatService() = default;

ChatService::~ChatService() {
    // Links detach from the core while they are destroyed, so the core must still exist at this
    // point.
    gateway_.reset();
    core_.reset();
}

QString ChatService::databaseFile(const QString& dataDir) { return dataDir + QStringLiteral("/chat.sqlite"); }

QString ChatService::secretFile(const QString& dataDir) { return dataDir + QStringLiteral("/keys/chat-secret"); }

// On failure the text goes to `error`, which must not be null. A file that exists but does not
// hold a secret is reported and left as it is, never replaced, since a new secret would void the
// signatures made with the old one.
std::optional<QByteArray> ChatService::loadOrMakeSecret(const QString& file, QString* error) {
    if (!QFileInfo::exists(file)) {
        const QByteArray fresh = secureRandomBytes(kSecretBytes);
        const QString dir = QFileInfo(file).absolutePath();
        if (fresh.isEmpty() || !QDir().mkpath(dir)) {
            *error = QStringLiteral("cannot make the chat secret");
            return std::nullopt;
        }
        QFile::setPermissions(dir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // Written beside its name and renamed, so a failed write leaves no half secret.
        const QString temp = file + QStringLiteral(".new");
        // NewOnly below fails on an existing file, so a leftover from an interrupted run has to go
        // first.
        QFile::remove(temp);
        QFile out(temp);
        const QByteArray text = fresh.toHex() + '\n';
        // The permissions are given at creation, so the file is at no time readable by others. The
        // flush brings out write errors that buffering would hide.
        if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly, QFileDevice::ReadOwner | QFileDevice::WriteOwner) ||
            out.write(text) != text.size() || !out.flush()) {
            out.remove();
            *error = QStringLiteral("cannot write %1").arg(temp);
            return std::nullopt;
        }
        out.close();
        // QFile::rename does not overwrite, so a secret that appeared in the meantime is kept and
        // this call fails.
        if (!out.rename(file)) {
            out.remove();
            *error = QStringLiteral("cannot store %1").arg(file);
            return std::nullopt;
        }
    }
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("cannot read %1").arg(file);
        return std::nullopt;
    }
    const QByteArray hex = in.read(4096).trimmed();
    const QByteArray secret = QByteArray::fromHex(hex);
    // fromHex() skips characters that are not hex digits, so the bytes are encoded again and
    // compared to catch stray ones. Uppercase digits pass, and so does a secret longer than 32
    // bytes.
    if (secret.size() < kSecretBytes || secret.toHex() != hex.toLower()) {
        *error = QStringLiteral("%1 is not a chat secret").arg(file);
        return std::nullopt;
    }
    return secret;
}

// Returns nullopt on success. gateway() may be used only after that, because a failed start leaves
// gateway_ null.
std::optional<QString> ChatService::start(const QString& dataDir, ApiServer& api, qint64 appID) {
    QString error;
    const auto secret = loadOrMakeSecret(secretFile(dataDir), &error);
    if (!secret) return error;
    CoreConfig config;
    config.appID = appID;
    config.secret = *secret;
    config.databasePath = databaseFile(dataDir);
    config.mediaBaseUrl = QStringLiteral("http://127.0.0.1:%1%2").arg(api.port()).arg(QLatin1String(kMediaPath));
    core_ = std::make_unique<ChatCore>(config);
    if (!core_->open()) return QStringLiteral("the chat service cannot open %1").arg(config.databasePath);
    gateway_ = std::make_unique<ChatGateway>(api, *core_);
    installMediaRoute(api, *core_);
    return std::nullopt;
}

}  // namespace velora::devserver
