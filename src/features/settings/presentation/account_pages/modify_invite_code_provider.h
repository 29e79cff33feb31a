#pragma once

#include "features/profile/data/api/user_api.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"
#include "shared/utils/outcome.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>

#include <optional>

namespace velora {

class DioRequest;
class ProviderContainer;

struct ModifyInviteCodeState {
    bool isLoading = false;
    std::optional<QString> error;
    QString code;  // the trimmed input as last validated

    // An absent value keeps the current one; `clearError` empties the error
    // whatever else is given.
    ModifyInviteCodeState copyWith(std::optional<bool> isLoading, std::optional<QString> error,
                                   std::optional<QString> code, bool clearError = false) const;
    bool operator==(const ModifyInviteCodeState&) const = default;
};

// Binds the account to another enterprise code. The owner of a code may not
// leave it this way.
class ModifyInviteCodeNotifier : public Notifier<ModifyInviteCodeState> {
    Q_OBJECT
public:
    static constexpr int kCodeLength = 6;

    // `container`: the window's container, for its enterprise-code status.
    // `client`: the process's REST client when null.
    explicit ModifyInviteCodeNotifier(ProviderContainer* container, DioRequest* client = nullptr,
                                      QObject* parent = nullptr);

    // Trimmed: empty passes (and clears), six UTF-16 units pass, anything
    // else gives "企业号必须为6位".
    std::optional<QString> validateCode(const QString& text);
    void clearError();
    // Never fails towards the caller. The status of the window's enterprise
    // code is loaded first when the window holds none.
    QCoro::Task<Outcome> submitModify(QString text);

private:
    QPointer<ProviderContainer> container_;
    UserApi api_;
};

// Page-scoped: disposed when its pane goes.
inline const Provider<ModifyInviteCodeNotifier> modifyInviteCodeProvider{
    QStringLiteral("modifyInviteCodeProvider"),
    [](ProviderContainer& container) { return new ModifyInviteCodeNotifier(&container); },
    ProviderOptions{.keepAlive = false, .resetOnSignOut = false}};

}  // namespace velora
