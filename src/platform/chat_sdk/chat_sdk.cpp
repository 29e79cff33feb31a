#include "platform/chat_sdk/chat_sdk.h"

#include "core/config/app_config.h"
#include "platform/chat_sdk/web_socket_transport.h"

namespace velora {

namespace {
SdkClient::TransportFactory& defaultFactory() {
    static SdkClient::TransportFactory factory;
    return factory;
}
}  // namespace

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
        // The app's link: the chat service's gateway of this build.
        return std::make_unique<WebSocketTransport>(QUrl(AppConfig::instance().chatGatewayUrl));
    });
    return *sdk;
}

void ChatSdk::setDefaultTransportFactory(SdkClient::TransportFactory factory) {
    defaultFactory() = std::move(factory);
}

}  // namespace velora
