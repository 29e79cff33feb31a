/*
 * Keeps one lazily made SDK for the process and builds its links through a lambda that reads the
 * factory and the gateway address each time a link is wanted. A change to either therefore affects
 * the next link, not the one in use.
 */
#include "platform/chat_sdk/chat_sdk.h"

#include "platform/chat_sdk/web_socket_transport.h"

namespace velora {

namespace {
SdkClient::TransportFactory& defaultFactory() {
    static SdkClient::TransportFactory factory;
    return factory;
}
QUrl& gatewayUrl() {
    static QUrl url;
    return url;
}
}  // namespace

// The managers hold references to the client, which is a child object and so is deleted after
// these members.
ChatSdk::ChatSdk(SdkClient::TransportFactory factory, QObject* parent)
    : QObject(parent),
      client_(new SdkClient(std::move(factory), this)),
      base_(*client_),
      conversations_(*client_),
      messages_(*client_),
      friendship_(*client_),
      groups_(*client_) {}

ChatSdk::~ChatSdk() = default;

ChatSdk& ChatSdk::instance() {
    static ChatSdk* sdk = new ChatSdk([]() -> std::unique_ptr<SdkTransport> {
        const auto& factory = defaultFactory();
        if (factory) return factory();
        // The app's link: a WebSocket to the gateway the configuration gave.
        return std::make_unique<WebSocketTransport>(gatewayUrl());
    });
    return *sdk;
}

void ChatSdk::setGatewayUrl(const QUrl& url) { gatewayUrl() = url; }

void ChatSdk::setDefaultTransportFactory(SdkClient::TransportFactory factory) {
    defaultFactory() = std::move(factory);
}

}  // namespace velora
