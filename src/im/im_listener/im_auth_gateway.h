#pragma once

#include <QString>

#include <QCoroTask>

#include <memory>
#include <optional>

namespace velora {

class ProviderContainer;

// What the IM core needs of sign-in and of the signed-in user's profile. The
// sign-in side registers the implementation at start-up; until then no
// sign-out is running, a forced sign-out only logs and the profile is empty.
class ImAuthGateway {
public:
    virtual ~ImAuthGateway() = default;
    // True while a sign-out runs.
    virtual bool isLoggingOut() const = 0;
    // Signs out through the sign-in holder of `container`.
    virtual QCoro::Task<> logout(ProviderContainer& container, bool notifyServer) = 0;
    // The user's own chat id and nickname from the profile state.
    virtual std::optional<QString> profileUserId(ProviderContainer& container) const = 0;
    virtual std::optional<QString> profileNickname(ProviderContainer& container) const = 0;

    // The registered gateway, or a stand-in that does nothing.
    static ImAuthGateway& instance();
    // nullptr goes back to the stand-in.
    static void install(std::shared_ptr<ImAuthGateway> gateway);
};

}  // namespace velora
