#include "features/profile/presentation/providers/user_info_provider.h"

#include "core/network/dio_request.h"
#include "core/storage/user_storage.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/chat_sdk.h"

#include <QJsonObject>

namespace velora {

UserInfoState UserInfoState::copyWith(std::optional<QString> nickname, std::optional<QString> faceUrl,
                                      std::optional<bool> isLoading, std::optional<int> gender,
                                      std::optional<QString> username, std::optional<QString> phone,
                                      std::optional<QString> phoneMasked) const {
    UserInfoState next = *this;
    if (nickname) next.nickname = std::move(nickname);
    if (faceUrl) next.faceUrl = std::move(faceUrl);
    if (isLoading) next.isLoading = *isLoading;
    if (gender) next.gender = gender;
    if (username) next.username = std::move(username);
    if (phone) next.phone = std::move(phone);
    if (phoneMasked) next.phoneMasked = std::move(phoneMasked);
    return next;
}

namespace {

std::optional<QString> textOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return jsonText(v);
}

}  // namespace

QCoro::Task<> UserInfoNotifier::fetchCurrentUserInfo(bool force) {
    if (!force && state().userId) co_return;
    const CallGuard guard(this);
    setState(state().copyWith(std::nullopt, std::nullopt, true));

    UserStorage& storage = storage_ ? *storage_ : UserStorage::instance();
    const auto login = storage.getLoginInfo();
    const QString userId = login ? login->userId : QString();
    ChatSdk& sdk = sdk_ ? *sdk_ : ChatSdk::instance();
    DioRequest& client = client_ ? *client_ : DioRequest::instance();

    // Both requests run together.
    auto chatTask = sdk.base().getUsersInfo(QStringList{userId});
    auto restTask = client.get(QStringLiteral("/customer/profile/current"));
    const SdkResult<QList<SdkUserFullInfo>> chat = co_await chatTask;
    const ApiResult rest = co_await restTask;
    if (!guard) co_return;

    if (!rest.ok() || !rest.data.isObject()) {
        UserInfoState failed;
        const QString why = rest.error ? rest.error->message : QStringLiteral("响应数据格式错误");
        failed.error = QStringLiteral("获取用户信息异常: ") + why;
        setState(std::move(failed));
        co_return;
    }
    UserInfoState next;
    next.userId = userId;
    if (chat.hasData() && !chat.data->isEmpty()) {
        const SdkUserFullInfo& me = chat.data->first();
        next.nickname = me.nickName;
        next.faceUrl = me.faceUrl;
        next.selfSignature = me.selfSignature;
        next.gender = me.gender;
        next.customInfo = me.customInfo;
    }
    const QJsonObject profile = rest.data.toObject();
    next.username = textOf(profile, "username");
    next.phone = textOf(profile, "phone");
    next.phoneMasked = textOf(profile, "phoneMasked");
    setState(std::move(next));
}

}  // namespace velora
