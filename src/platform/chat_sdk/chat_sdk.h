#pragma once

#include "platform/chat_sdk/sdk_base_manager.h"
#include "platform/chat_sdk/sdk_client.h"
#include "platform/chat_sdk/sdk_conversation_manager.h"
#include "platform/chat_sdk/sdk_friendship_manager.h"
#include "platform/chat_sdk/sdk_group_manager.h"
#include "platform/chat_sdk/sdk_message_manager.h"

#include <QObject>
#include <QUrl>

#include <memory>

namespace velora {

// The chat SDK: one client of the chat service and its five managers. The
// application keeps one (instance()); tests make as many as they need, each
// with its own link to the service.
class ChatSdk : public QObject {
    Q_OBJECT
public:
    explicit ChatSdk(SdkClient::TransportFactory factory, QObject* parent = nullptr);
    ~ChatSdk() override;

    // The process-wide SDK, created on first use. Its links come from the
    // default transport factory as set when initSdk/login run; without one,
    // a WebSocket to the gateway set with setGatewayUrl (the configuration
    // sets it whenever its value is made or replaced).
    static ChatSdk& instance();
    static void setGatewayUrl(const QUrl& url);
    static void setDefaultTransportFactory(SdkClient::TransportFactory factory);

    SdkBaseManager& base() { return base_; }
    SdkConversationManager& conversations() { return conversations_; }
    SdkMessageManager& messages() { return messages_; }
    SdkFriendshipManager& friendship() { return friendship_; }
    SdkGroupManager& groups() { return groups_; }
    SdkClient& client() { return *client_; }

private:
    SdkClient* client_;
    SdkBaseManager base_;
    SdkConversationManager conversations_;
    SdkMessageManager messages_;
    SdkFriendshipManager friendship_;
    SdkGroupManager groups_;
};

}  // namespace velora
