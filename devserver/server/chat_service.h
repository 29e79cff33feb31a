#pragma once

#include <QString>

#include <memory>
#include <optional>

namespace velora::devserver {

class ApiServer;
class ChatCore;
class ChatGateway;

// The chat service of the loopback server: the chat-service core over a
// database file in the data folder, its WebSocket gateway on the API port
// (ChatGateway::kPath) and the downloads of chat images under kMediaPath.
// The signature secret is made on first start and kept owner-only in the
// data folder, so signatures handed out stay valid across restarts.
class ChatService {
public:
    static constexpr const char* kMediaPath = "/chat/media";

    ChatService();
    ~ChatService();

    // `api` already listens. Error text on failure.
    std::optional<QString> start(const QString& dataDir, ApiServer& api, qint64 appID);

    ChatCore& core() { return *core_; }
    const ChatGateway& gateway() const { return *gateway_; }

    static QString databaseFile(const QString& dataDir);
    static QString secretFile(const QString& dataDir);
    // The secret in `file`, made (32 random bytes, owner-only) when absent.
    static std::optional<QByteArray> loadOrMakeSecret(const QString& file, QString* error);

private:
    // The gateway's links go before the core they are attached to.
    std::unique_ptr<ChatCore> core_;
    std::unique_ptr<ChatGateway> gateway_;
};

}  // namespace velora::devserver
