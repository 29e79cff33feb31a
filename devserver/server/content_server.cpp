/*
 * Listens on the loopback address and turns each accepted socket into a ContentConnection that has
 * this server as its parent and holds its own copy of the service pointers, so the objects behind
 * them must outlive the connections.
 */
#include "devserver/server/content_server.h"

#include "devserver/server/content_connection.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace velora::devserver {

ContentServer::ContentServer(const ContentServices& services, QObject* parent)
    : QObject(parent), services_(services), tcp_(new QTcpServer(this)) {
    connect(tcp_, &QTcpServer::newConnection, this, &ContentServer::acceptPending);
}

std::optional<QString> ContentServer::listen(quint16 port) {
    if (!tcp_->listen(QHostAddress::LocalHost, port)) return tcp_->errorString();
    return std::nullopt;
}

quint16 ContentServer::port() const { return tcp_->serverPort(); }

// One signal may stand for several waiting clients, so the queue is drained until it yields null.
void ContentServer::acceptPending() {
    while (QTcpSocket* socket = tcp_->nextPendingConnection()) new ContentConnection(socket, services_, this);
}

}  // namespace velora::devserver
