/*
 * Builds and connects the services of one run. The constructor makes only the parts that need no
 * data folder; start() makes the rest in order of dependency: feed key, upload signer, stores, the
 * two listening ports, then routes, chat and accounts. The first step that fails ends start() with
 * its error text. Objects made in start() are null before it, so most accessors are meant for use
 * after it has succeeded.
 */
#include "devserver/server/dev_server.h"

#include "devserver/server/account_service.h"
#include "devserver/server/api_server.h"
#include "devserver/server/chat_service.h"
#include "devserver/server/content_server.h"
#include "devserver/server/control_routes.h"
#include "devserver/server/feed_signer.h"
#include "devserver/server/file_routes.h"
#include "devserver/server/object_store.h"
#include "devserver/server/secure_random.h"
#include "devserver/server/server_clock.h"
#include "devserver/server/session_table.h"
#include "devserver/server/site_content.h"
#include "devserver/server/upload_signer.h"
#include "core/config/app_config.h"

#include <QDir>
#include <QFile>

namespace velora::devserver {

DevServer::DevServer(DevServerOptions options, QObject* parent)
    : QObject(parent), options_(std::move(options)), clock_(std::make_unique<ServerClock>()),
      sessions_(std::make_unique<SessionTable>()), feedSigner_(std::make_unique<FeedSigner>()),
      api_(std::make_unique<ApiServer>()) {
    // The raw pointer stays valid because sessions_ is declared before api_ and so is destroyed
    // after it.
    api_->setTokenValidator([sessions = sessions_.get()](const QString& token) { return sessions->accountFor(token); });
}

// Defined here, where the service classes are complete; the header only declares them, and
// unique_ptr needs the full type to delete.
DevServer::~DevServer() = default;

std::optional<QString> DevServer::start() {
    const QString dataDir = QDir(options_.dataDir).absolutePath();
    // The option itself is tested for emptiness, since absolutePath() turns an empty path into the
    // current folder.
    if (options_.dataDir.isEmpty() || !QDir().mkpath(dataDir)) return QStringLiteral("cannot create the data folder %1").arg(dataDir);
    // The default feed key lies under this folder, so only the owner gets access.
    QFile::setPermissions(dataDir, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);

    // Only the default key location is loaded with this flag set; a key file named in the options
    // is passed with false.
    const bool ownKey = options_.feedKeyFile.isEmpty();
    const QString keyFile = ownKey ? dataDir + QStringLiteral("/keys/feed-ed25519.pem") : options_.feedKeyFile;
    if (auto error = feedSigner_->load(keyFile, ownKey)) return error;

    // Upload URLs live for minutes, so a secret per run is enough.
    const QByteArray uploadSecret = secureRandomBytes(32);
    if (uploadSecret.isEmpty()) return QStringLiteral("no random bytes for the upload secret");
    uploadSigner_ = std::make_unique<UploadSigner>(uploadSecret);

    store_ = std::make_unique<ObjectStore>(dataDir);
    if (auto error = store_->prepare()) return error;
    site_ = std::make_unique<SiteContent>(dataDir, feedSigner_.get());
    if (auto error = site_->load()) return error;

    // The content server gets plain pointers, so the store, signer and site must exist by now.
    content_ = std::make_unique<ContentServer>(ContentServices{store_.get(), uploadSigner_.get(), clock_.get(), site_.get()});
    if (auto error = content_->listen(options_.contentPort))
        return QStringLiteral("content port %1: %2").arg(options_.contentPort).arg(*error);
    if (auto error = api_->listen(options_.apiPort)) return QStringLiteral("API port %1: %2").arg(options_.apiPort).arg(*error);

    // Must come after content_->listen(): with contentPort 0 the port in bucketOrigin() is not
    // known until then.
    installFileRoutes(*api_, *uploadSigner_, *clock_, bucketOrigin());
    installControlRoutes(*api_, *sessions_, *clock_, *site_, *feedSigner_);
    chat_ = std::make_unique<ChatService>();
    // Chat starts before accounts because AccountService is built on chat_->core().
    if (auto error = chat_->start(dataDir, *api_, AppConfig::builtIn().chatAppId)) return error;
    accounts_ = std::make_unique<AccountService>(*api_, chat_->core(), *clock_, *sessions_);
    if (auto error = accounts_->start(dataDir, options_.demoPassword)) return error;
    return std::nullopt;
}

ChatCore& DevServer::chat() { return chat_->core(); }

quint16 DevServer::apiPort() const { return api_->port(); }
// Gives 0 until start() has made the content server; the two origins below then end in ":0".
quint16 DevServer::contentPort() const { return content_ ? content_->port() : 0; }
QString DevServer::bucketOrigin() const { return QStringLiteral("http://localhost:%1").arg(contentPort()); }
QString DevServer::contentOrigin() const { return QStringLiteral("http://127.0.0.1:%1").arg(contentPort()); }

}  // namespace velora::devserver
