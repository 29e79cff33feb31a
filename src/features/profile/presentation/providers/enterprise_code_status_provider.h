#pragma once

#include "features/profile/data/models/enterprise_code_current_resp.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>

#include <optional>

namespace velora {

class DioRequest;

struct EnterpriseCodeState {
    std::optional<EnterpriseCodeCurrentResp> current;
    bool isLoading = false;

    EnterpriseCodeState copyWith(bool loading) const { return EnterpriseCodeState{current, loading}; }
    bool isOwner() const { return current && current->isOwner(); }

    bool operator==(const EnterpriseCodeState&) const = default;
};

// The account's current enterprise code. A failed fetch keeps the last code.
class EnterpriseCodeStatus : public Notifier<EnterpriseCodeState> {
    Q_OBJECT
public:
    // `client` is the REST client to ask (the process's when null).
    explicit EnterpriseCodeStatus(DioRequest* client = nullptr, QObject* parent = nullptr);

    // Loads the current code: loading on, GET "/chat/enterprise-code/current",
    // then the answer with loading off; on failure only loading goes off.
    // Never fails towards the caller.
    QCoro::Task<> fetch();

private:
    DioRequest* client_;
};

// Reset at sign-out.
inline const Provider<EnterpriseCodeStatus> enterpriseCodeStatusProvider{
    QStringLiteral("enterpriseCodeStatusProvider"), [](ProviderContainer&) { return new EnterpriseCodeStatus; },
    {.keepAlive = true, .resetOnSignOut = true}};

}  // namespace velora
