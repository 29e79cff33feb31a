/*
 * Keeps the signed-in user's profile in one state fed from two services, the chat SDK and the REST
 * server. A load asks both and rebuilds the state from scratch, while an edit sends one item to
 * REST and merges the answer into the state. Nickname and gender edits then go on to the chat
 * profile, where a successful write leads to a forced reload and after it a contacts reload. Code
 * that uses the notifier after a wait checks a CallGuard first, since the object may be gone by
 * then.
 */
#include "features/profile/presentation/providers/user_info_provider.h"

#include "im/im_listener/im_state_holders.h"
#include "core/network/dio_request.h"
#include "core/network/error_util.h"
#include "core/storage/user_storage.h"
#include "platform/async/liveness.h"
#include "platform/chat_sdk/chat_sdk.h"

#include <QJsonObject>

namespace velora {

// An absent argument means "keep", so this cannot empty a field. Clearing takes a fresh
// UserInfoState, as in the failure path of fetchCurrentUserInfo.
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

// A missing key and a JSON null both come back absent, which copyWith reads as no change: an
// answer with a null phone leaves the stored phone as it is.
std::optional<QString> textOf(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined() || v.isNull()) return std::nullopt;
    return jsonText(v);
}

// A number, or a text holding a decimal integer; none otherwise.
std::optional<int> integerOf(const QJsonObject& o, const char* key) {
    // The text "2" gives 2; "2.5", "abc" and "9999999999", which overflows int, make toInt report
    // failure and give none.
    const auto t = textOf(o, key);
    if (!t) return std::nullopt;
    bool ok = false;
    const int n = t->toInt(&ok, 10);
    if (!ok) return std::nullopt;
    return n;
}

// What each edit takes from the server's answer.
UserInfoState copyNickname(const UserInfoState& s, const QJsonObject& a) { return s.copyWith(textOf(a, "nickname")); }
UserInfoState copyUsername(const UserInfoState& s, const QJsonObject& a) {
    // Arguments go by position: four blanks reach username, the fifth. Gender is the fourth, phone
    // and phoneMasked the sixth and seventh.
    return s.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, textOf(a, "username"));
}
UserInfoState copyGender(const UserInfoState& s, const QJsonObject& a) {
    return s.copyWith(std::nullopt, std::nullopt, std::nullopt, integerOf(a, "gender"));
}
UserInfoState copyPhone(const UserInfoState& s, const QJsonObject& a) {
    return s.copyWith(std::nullopt, std::nullopt, std::nullopt, std::nullopt, std::nullopt, textOf(a, "phone"),
                      textOf(a, "phoneMasked"));
}

QString failureText(const ApiResult& r) {
    return r.error ? ErrorUtil::extractMessage(*r.error) : ErrorUtil::extractMessage(QString());
}

}  // namespace

QCoro::Task<> UserInfoNotifier::fetchCurrentUserInfo(bool force) {
    // Only the presence of an id counts. A failed load publishes a state without one, so the next
    // unforced call tries again.
    if (!force && state().userId) co_return;
    const CallGuard guard(this);
    // The previous profile, and a previous error, stay in the state while the load runs.
    setState(state().copyWith(std::nullopt, std::nullopt, true));

    UserStorage& storage = storage_ ? *storage_ : UserStorage::instance();
    const auto login = storage.getLoginInfo();
    const QString userId = login ? login->userId : QString();
    ChatSdk& sdk = sdk_ ? *sdk_ : ChatSdk::instance();
    DioRequest& client = client_ ? *client_ : DioRequest::instance();

    // Both requests run together.
    auto chatTask = sdk.base().getUsersInfo(QStringList{userId});
    auto restTask = client.get(QStringLiteral("/customer/profile/current"));
    // QCoro tasks start when they are created, so this order only decides which result is
    // collected first; the whole wait is about that of the slower request.
    const SdkResult<QList<SdkUserFullInfo>> chat = co_await chatTask;
    const ApiResult rest = co_await restTask;
    if (!guard) co_return;

    if (!rest.ok() || !rest.data.isObject()) {
        // Starts from an empty state, so the user id goes too and a chat answer that did arrive is
        // dropped.
        UserInfoState failed;
        const QString why = rest.error ? rest.error->message : QStringLiteral("响应数据格式错误");
        failed.error = QStringLiteral("获取用户信息异常: ") + why;
        setState(std::move(failed));
        co_return;
    }
    UserInfoState next;
    next.userId = userId;
    // Chat data is optional here: without it these fields stay absent, no error is set, and the
    // REST items are still published.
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

QCoro::Task<Outcome> UserInfoNotifier::editProfile(QString path, QJsonObject body, CopyAnswer copy) {
    const CallGuard guard(this);
    DioRequest& client = client_ ? *client_ : DioRequest::instance();
    const ApiResult r = co_await client.put(path, body);
    // The server may already have taken the edit; this failure only says that the notifier was no
    // longer there to record it.
    if (!guard) co_return Outcome::failure(QString());
    if (!r.ok()) co_return Outcome::failure(failureText(r));
    // Applied to the state of now; an item the answer lacks keeps its value.
    setState(copy(state(), r.data.toObject()));
    co_return Outcome::success();
}

QCoro::Task<Outcome> UserInfoNotifier::updateNickname(QString nickname) {
    const CallGuard guard(this);
    const QString path = QStringLiteral("/customer/profile/nickname");
    const QJsonObject body{{QStringLiteral("nickname"), nickname}};
    const Outcome rest = co_await editProfile(path, body, copyNickname);
    if (!guard || !rest.ok) co_return rest;
    // The chat profile gets the text as entered, not the server's version of it. The reload inside
    // updateUserInfo then rebuilds the state that editProfile has just changed.
    const std::optional<QString> entered = nickname;
    const bool chat = co_await updateUserInfo(entered, std::nullopt);
    co_return chat ? Outcome::success() : Outcome::failure(QString());
}

QCoro::Task<Outcome> UserInfoNotifier::updateUsername(QString username) {
    const QString path = QStringLiteral("/customer/profile/username");
    const QJsonObject body{{QStringLiteral("username"), username}};
    co_return co_await editProfile(path, body, copyUsername);
}

QCoro::Task<Outcome> UserInfoNotifier::updateGender(int gender) {
    const CallGuard guard(this);
    const QString path = QStringLiteral("/customer/profile/gender");
    const QJsonObject body{{QStringLiteral("gender"), gender}};
    const Outcome rest = co_await editProfile(path, body, copyGender);
    if (!guard || !rest.ok) co_return rest;
    const std::optional<int> entered = gender;
    const bool chat = co_await updateUserInfo(std::nullopt, entered);
    co_return chat ? Outcome::success() : Outcome::failure(QString());
}

QCoro::Task<Outcome> UserInfoNotifier::updatePhone(QString phone, QString captcha) {
    const QString path = QStringLiteral("/customer/profile/phone");
    const QJsonObject body{{QStringLiteral("phone"), phone}, {QStringLiteral("captcha"), captcha}};
    co_return co_await editProfile(path, body, copyPhone);
}

QCoro::Task<Outcome> UserInfoNotifier::sendSmsCaptcha(QString phone) {
    // Nothing of the notifier is used after the wait, so this call needs no guard.
    DioRequest& client = client_ ? *client_ : DioRequest::instance();
    const QString path = QStringLiteral("/captcha/sms");
    const QueryParams query{qMakePair(QStringLiteral("phone"), phone)};
    const ApiResult r = co_await client.get(path, query);
    co_return r.ok() ? Outcome::success() : Outcome::failure(failureText(r));
}

QCoro::Task<bool> UserInfoNotifier::updateUserInfo(std::optional<QString> nickname, std::optional<int> gender) {
    const CallGuard guard(this);
    ChatSdk& sdk = sdk_ ? *sdk_ : ChatSdk::instance();
    SdkUserFullInfoPatch patch;
    patch.nickName = std::move(nickname);
    patch.gender = gender;
    const SdkCode written = co_await sdk.base().setSelfInfo(std::move(patch));
    if (!guard || written.code != 0) co_return false;
    // A failed reload shows up in the state's error, not in the value returned here, which reports
    // the chat write alone.
    co_await refresh();
    // The write has succeeded by now, so the answer is true even if the notifier is gone; only the
    // contacts reload is skipped, because contactsRefresh_ is a member.
    if (!guard) co_return true;
    if (contactsRefresh_) contactsRefresh_();
    else ImStateHolders::contacts().refresh();
    co_return true;
}

}  // namespace velora
