#pragma once

#include "platform/state/notifier.h"
#include "platform/state/provider.h"
#include "shared/utils/outcome.h"

#include <QCoroTask>
#include <QJsonObject>
#include <QMap>
#include <QString>

#include <functional>
#include <optional>

namespace velora {

class ChatSdk;
class DioRequest;
class UserStorage;

// The signed-in user's profile: the chat service's own profile (nickname,
// avatar, signature, gender, custom fields) and the REST profile (public
// account number, phone and its masked form). The empty state has every
// optional field absent.
struct UserInfoState {
    std::optional<QString> userId;  // the user's own chat id
    std::optional<QString> nickname;
    std::optional<QString> faceUrl;
    std::optional<QString> selfSignature;
    bool isLoading = false;
    std::optional<QString> error;
    std::optional<QMap<QString, QString>> customInfo;  // "UserName": the public account number
    std::optional<int> gender;                         // 1 male, 2 female, anything else unset
    std::optional<QString> username;                   // the public account number ("Velora号")
    std::optional<QString> phone;
    std::optional<QString> phoneMasked;

    // Replaces only the values given; userId, selfSignature, error and
    // customInfo are always carried over.
    UserInfoState copyWith(std::optional<QString> nickname = std::nullopt,
                           std::optional<QString> faceUrl = std::nullopt, std::optional<bool> isLoading = std::nullopt,
                           std::optional<int> gender = std::nullopt, std::optional<QString> username = std::nullopt,
                           std::optional<QString> phone = std::nullopt,
                           std::optional<QString> phoneMasked = std::nullopt) const;

    bool operator==(const UserInfoState&) const = default;
};

// The one holder of the signed-in user's profile. Sign-out clears it rather
// than discarding it.
class UserInfoNotifier : public Notifier<UserInfoState> {
    Q_OBJECT
public:
    // The chat SDK, REST client and store to use (the process's when null).
    explicit UserInfoNotifier(ChatSdk* sdk = nullptr, DioRequest* client = nullptr, UserStorage* storage = nullptr,
                              QObject* parent = nullptr)
        : Notifier<UserInfoState>(UserInfoState{}, parent), sdk_(sdk), client_(client), storage_(storage) {}

    // Loads the chat profile of the signed-in user and the REST profile
    // together and publishes both; unless forced, does nothing once a user
    // id is held. A failure leaves only the error (profile fields emptied).
    // Never fails towards the caller.
    QCoro::Task<> fetchCurrentUserInfo(bool force = false);
    QCoro::Task<> refresh() { return fetchCurrentUserInfo(true); }

    // Publishes the empty state.
    void clear() { setState(UserInfoState{}); }

    // The profile edits. Each asks the REST server first and on success
    // copies the changed item from its answer into the state. The nickname
    // and gender then go into the chat profile (updateUserInfo) with the
    // value entered: a chat failure there answers a failure without text
    // and keeps the REST change. A REST failure answers the client's text
    // and leaves the state alone. Arguments go out as given; the dialogs
    // validate them.
    QCoro::Task<Outcome> updateNickname(QString nickname);
    QCoro::Task<Outcome> updateUsername(QString username);
    QCoro::Task<Outcome> updateGender(int gender);
    QCoro::Task<Outcome> updatePhone(QString phone, QString captcha);
    QCoro::Task<Outcome> sendSmsCaptcha(QString phone);

    // Writes the given items into the own chat profile; on success reloads
    // the profile (awaited) and starts a contacts reload (not awaited).
    QCoro::Task<bool> updateUserInfo(std::optional<QString> nickname = std::nullopt,
                                     std::optional<int> gender = std::nullopt);

    // What starts the contacts reload (the IM core's registered contact list
    // when unset).
    void setContactsRefresh(std::function<void()> refresh) { contactsRefresh_ = std::move(refresh); }

private:
    // PUT `body` to `path`; on success `copy` takes the answer into the state.
    using CopyAnswer = std::function<UserInfoState(const UserInfoState&, const QJsonObject&)>;
    QCoro::Task<Outcome> editProfile(QString path, QJsonObject body, CopyAnswer copy);

    ChatSdk* sdk_;
    DioRequest* client_;
    UserStorage* storage_;
    std::function<void()> contactsRefresh_;
};

inline const Provider<UserInfoNotifier> userInfoProvider{QStringLiteral("userInfoProvider"),
                                                         [](ProviderContainer&) { return new UserInfoNotifier; }};

}  // namespace velora
