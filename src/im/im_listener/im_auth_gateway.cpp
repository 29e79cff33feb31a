#include "im/im_listener/im_auth_gateway.h"

#include "platform/logging/log_util.h"

namespace velora {

namespace {

class NoAuthGateway final : public ImAuthGateway {
public:
    bool isLoggingOut() const override { return false; }
    QCoro::Task<> logout(ProviderContainer&, bool) override {
        Log::w(QStringLiteral("登录状态未注册，无法退出登录"));
        co_return;
    }
    std::optional<QString> profileUserId(ProviderContainer&) const override { return std::nullopt; }
    std::optional<QString> profileNickname(ProviderContainer&) const override { return std::nullopt; }
};

// A function-local static is built on first use, so install() does not depend on the order in
// which files are initialised.
std::shared_ptr<ImAuthGateway>& registeredGateway() {
    static std::shared_ptr<ImAuthGateway> gateway;
    return gateway;
}

}  // namespace

ImAuthGateway& ImAuthGateway::instance() {
    static NoAuthGateway standIn;
    // The reference carries no ownership, so ask again instead of keeping it across an install().
    if (const auto& gateway = registeredGateway()) return *gateway;
    return standIn;
}

void ImAuthGateway::install(std::shared_ptr<ImAuthGateway> gateway) { registeredGateway() = std::move(gateway); }

}  // namespace velora
