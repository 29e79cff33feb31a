/*
 * Lets the IM core ask about and start a sign-out, and read the user's id and nickname, by
 * forwarding each call to the sign-in and profile holders. It stores nothing itself.
 */
#include "features/auth/presentation/providers/im_auth_bridge.h"

#include "im/im_listener/im_auth_gateway.h"
#include "features/auth/presentation/providers/auth_provider.h"
#include "features/profile/presentation/providers/user_info_provider.h"
#include "platform/state/provider_container.h"

namespace velora {

namespace {

class ImAuthBridge final : public ImAuthGateway {
public:
    bool isLoggingOut() const override { return AuthNotifier::isLoggingOut; }
    // The holder is looked up in the caller's container on each call, so no pointer to one is
    // kept.
    QCoro::Task<> logout(ProviderContainer& container, bool notifyServer) override {
        return container.read(authProvider)->logout(notifyServer);
    }
    std::optional<QString> profileUserId(ProviderContainer& container) const override {
        return container.read(userInfoProvider)->state().userId;
    }
    std::optional<QString> profileNickname(ProviderContainer& container) const override {
        return container.read(userInfoProvider)->state().nickname;
    }
};

}  // namespace

void installImAuthBridge() { ImAuthGateway::install(std::make_shared<ImAuthBridge>()); }

}  // namespace velora
