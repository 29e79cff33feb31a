/*
 * Loads the account's current enterprise code over REST and publishes it as notifier state. A
 * fetch first marks the state as loading, then ends in one of two ways: a new state built from the
 * answer, or the old state with loading cleared. Listeners therefore keep the last code through
 * both waiting and failure.
 */
#include "features/profile/presentation/providers/enterprise_code_status_provider.h"

#include "core/network/dio_request.h"
#include "platform/async/liveness.h"
#include "platform/logging/log_util.h"

namespace velora {

namespace {
const QString kCurrentPath = QStringLiteral("/chat/enterprise-code/current");

QString describe(const std::optional<QString>& text) { return text.value_or(QStringLiteral("null")); }
}  // namespace

EnterpriseCodeStatus::EnterpriseCodeStatus(DioRequest* client, QObject* parent)
    : Notifier<EnterpriseCodeState>(EnterpriseCodeState{}, parent), client_(client) {}

QCoro::Task<> EnterpriseCodeStatus::fetch() {
    const CallGuard guard(this);
    setState(state().copyWith(true));
    DioRequest& client = client_ ? *client_ : DioRequest::instance();
    auto request = client.get(kCurrentPath);
    const ApiResult result = co_await request;
    // state() and setState() need the notifier, so nothing below runs once the guard has lapsed.
    if (!guard) co_return;
    std::optional<EnterpriseCodeCurrentResp> current;
    if (result.ok()) current = EnterpriseCodeCurrentResp::fromJson(result.data);
    // Also covers an ok result that gave no code; result.error may then be absent, so a fixed text
    // is logged instead.
    if (!current) {
        const QString why = result.error ? result.error->message : QStringLiteral("答复不是对象");
        Log::e(QStringLiteral("获取企业号状态失败: ") + why);
        setState(state().copyWith(false));
        co_return;
    }
    Log::i(QStringLiteral("企业号状态: bound=%1 role=%2 code=%3 isOwner=%4")
               .arg(current->bound ? QStringLiteral("true") : QStringLiteral("false"), describe(current->role),
                    describe(current->enterpriseCode),
                    current->isOwner() ? QStringLiteral("true") : QStringLiteral("false")));
    setState(EnterpriseCodeState{std::move(current), false});
}

}  // namespace velora
