#pragma once

#include <QObject>

#include <optional>

class QTcpServer;

namespace velora::devserver {

class ObjectStore;
class ServerClock;
class SiteContent;
class UploadSigner;

// What the content port's connections work with; owned by the caller.
struct ContentServices {
    ObjectStore* store = nullptr;
    const UploadSigner* signer = nullptr;
    const ServerClock* clock = nullptr;
    const SiteContent* site = nullptr;
};

// The content port: the object store's pre-signed PUTs and the content host's
// GETs. A plain TCP server with its own HTTP/1.1 handling, so an upload is
// checked before its body is read and then streamed to disk.
class ContentServer : public QObject {
    Q_OBJECT
public:
    ContentServer(const ContentServices& services, QObject* parent = nullptr);

    // Listens on 127.0.0.1; port 0 picks a free one. Error text on failure.
    std::optional<QString> listen(quint16 port);
    quint16 port() const;

private:
    void acceptPending();

    ContentServices services_;
    QTcpServer* tcp_;
};

}  // namespace velora::devserver
