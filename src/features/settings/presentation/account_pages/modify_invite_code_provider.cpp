/*
 * Validates an invite code and binds the account to it. Typing and submitting share validateCode,
 * which stores the trimmed code together with its error. submitModify then marks the state as
 * loading, makes sure the enterprise status is known, refuses an owner and only then sends the
 * code. Each path that ends with the notifier alive switches loading off again.
 */
#include "features/settings/presentation/account_pages/modify_invite_code_provider.h"

#include "core/network/error_util.h"
#include "features/profile/presentation/providers/enterprise_code_status_provider.h"
#include "platform/async/liveness.h"
#include "platform/state/provider_container.h"

namespace velora {

ModifyInviteCodeState ModifyInviteCodeState::copyWith(std::optional<bool> loading, std::optional<QString> newError,
                                                      std::optional<QString> newCode, bool clearError) const {
    ModifyInviteCodeState next = *this;
    if (loading) next.isLoading = *loading;
    if (newError) next.error = std::move(newError);
    if (newCode) next.code = std::move(*newCode);
    // Runs last so that clearing beats an error given in the same call. An absent error alone
    // would keep the old one.
    if (clearError) next.error.reset();
    return next;
}

ModifyInviteCodeNotifier::ModifyInviteCodeNotifier(ProviderContainer* container, DioRequest* client,
                                                   QObject* parent)
    : Notifier<ModifyInviteCodeState>(ModifyInviteCodeState{}, parent), container_(container), api_(client) {}

// Surrounding blanks do not count: " AB12CD " is stored as "AB12CD" and passes. "AB12C" has five
// units and is stored along with its error, so the state always reflects the latest input.
std::optional<QString> ModifyInviteCodeNotifier::validateCode(const QString& text) {
    const QString code = text.trimmed();
    if (code.isEmpty()) {
        setState(state().copyWith(std::nullopt, std::nullopt, QString(), true));
        return std::nullopt;
    }
    if (code.size() != kCodeLength) {
        const QString error = QStringLiteral("企业号必须为6位");
        setState(state().copyWith(std::nullopt, error, code));
        return error;
    }
    setState(state().copyWith(std::nullopt, std::nullopt, code, true));
    return std::nullopt;
}

void ModifyInviteCodeNotifier::clearError() { setState(state().copyWith(std::nullopt, std::nullopt, QString(), true)); }

QCoro::Task<Outcome> ModifyInviteCodeNotifier::submitModify(QString text) {
    const QString code = text.trimmed();
    if (const auto error = validateCode(code)) co_return Outcome::failure(*error);
    // validateCode lets an empty text pass so that an untouched form shows no error. A submit
    // needs a code, hence this separate refusal.
    if (code.isEmpty()) co_return Outcome::failure(QStringLiteral("企业号必须为6位"));

    const CallGuard guard(this);
    // The submit runs from here on, the status read included: the button and
    // the pane take no second press meanwhile.
    setState(state().copyWith(true, std::nullopt, std::nullopt));
    if (container_) {
        EnterpriseCodeStatus* status = container_->read(enterpriseCodeStatusProvider);
        // The settings window loads no status of its own; ask before the test.
        if (!status->state().current) {
            // The status object belongs to the container and may be destroyed while it loads. The
            // QPointer turns null in that case, which is why the test below checks the pointer
            // again.
            const QPointer<EnterpriseCodeStatus> held(status);
            auto fetching = status->fetch();
            co_await fetching;
            if (!guard) co_return Outcome::failure(QString());
            status = held;
        }
        if (status && status->state().isOwner()) {
            // The refusal goes only into the outcome and not into the state's error, so the code
            // stays valid for the form. A failed request below does store its message.
            setState(state().copyWith(false, std::nullopt, std::nullopt));
            co_return Outcome::failure(QStringLiteral("企业号所有者不可直接更换，请先转让所有权"));
        }
    }

    auto binding = api_.updateInviteCode(code);
    const ApiOutcome<EnterpriseBindResp> bound = co_await binding;
    if (!guard) co_return Outcome::failure(QString());
    if (!bound.ok()) {
        const QString message = ErrorUtil::extractMessage(*bound.error);
        setState(state().copyWith(false, message, std::nullopt));
        co_return Outcome::failure(message);
    }
    setState(state().copyWith(false, std::nullopt, std::nullopt));
    co_return Outcome::success();
}

}  // namespace velora
