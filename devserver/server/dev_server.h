#pragma once

#include <QObject>
#include <QString>

#include <memory>
#include <optional>

namespace velora::devserver {

class AccountService;
class ApiServer;
class ChatCore;
class ChatService;
class ContentServer;
class FeedSigner;
class ObjectStore;
class ServerClock;
class SessionTable;
class SiteContent;
class UploadSigner;

struct DevServerOptions {
    quint16 apiPort = 0;      // 0 picks a free port
    quint16 contentPort = 0;  // 0 picks a free port
    QString dataDir;
    QString feedKeyFile;      // empty: <dataDir>/keys/feed-ed25519.pem, made on first start
    QString demoPassword;     // password of the demo accounts made on first start (empty: random)
};

// The loopback services of one run: the API port (REST API, file server,
// control API) and the content port (object store, content host).
class DevServer : public QObject {
    Q_OBJECT
public:
    explicit DevServer(DevServerOptions options, QObject* parent = nullptr);
    ~DevServer() override;

    // Prepares the data folder, loads or makes the keys, starts listening.
    // Error text on failure.
    std::optional<QString> start();

    quint16 apiPort() const;
    quint16 contentPort() const;
    // Origin of the object store's bucket URLs ("localhost") and of the
    // content host ("127.0.0.1"); both the content port.
    QString bucketOrigin() const;
    QString contentOrigin() const;

    ApiServer& api() { return *api_; }
    SessionTable& sessions() { return *sessions_; }
    ServerClock& clock() { return *clock_; }
    SiteContent& site() { return *site_; }
    const FeedSigner& feedSigner() const { return *feedSigner_; }
    // The chat service (after start()): its core and the gateway at /chat.
    ChatService& chatService() { return *chat_; }
    ChatCore& chat();
    // The account service (after start()): REST API under /api.
    AccountService& accounts() { return *accounts_; }

private:
    DevServerOptions options_;
    // Declared in order of need: the servers (and their connections) go
    // before the stores they write to.
    std::unique_ptr<ServerClock> clock_;
    std::unique_ptr<SessionTable> sessions_;
    std::unique_ptr<FeedSigner> feedSigner_;
    std::unique_ptr<UploadSigner> uploadSigner_;
    std::unique_ptr<ObjectStore> store_;
    std::unique_ptr<SiteContent> site_;
    std::unique_ptr<ApiServer> api_;
    std::unique_ptr<ContentServer> content_;
    std::unique_ptr<ChatService> chat_;
    std::unique_ptr<AccountService> accounts_;
};

}  // namespace velora::devserver
