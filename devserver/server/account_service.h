#pragma once

#include "devserver/server/account_store.h"
#include "devserver/server/enterprise_store.h"
#include "devserver/server/envelope.h"

#include <QHttpServerRequest>
#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <optional>
#include <variant>

namespace velora::devserver {

class AccountDb;
class ApiServer;
class AuthSessions;
class ChatCore;
class NoticeStore;
class PasswordKeyPair;
class PasswordLock;
class ServerClock;
class SessionTable;
class SiteContent;
class SmsCodes;

// The operator's account service on the API port: accounts, sign-in and
// sessions, profiles, enterprise codes, notices and the two friendship calls
// of the REST API under "/api", the account side of the control API, and
// the demo data of a first start. Accounts and the chat service share one
// user registry: an account's chat user id is its id in decimal.
class AccountService {
public:
    static constexpr qint64 kUserSigLifetimeSecs = 7LL * 24 * 3600;

    AccountService(ApiServer& api, ChatCore& chat, ServerClock& clock, SessionTable& controlTokens);
    ~AccountService();

    // Opens <dataDir>/accounts.sqlite, makes the password key pair, takes
    // over the token check of the API port, installs the routes and seeds the
    // demo data on a first start. `demoPassword` (empty: a random one) is the
    // password of the demo accounts made now. Error text on failure.
    std::optional<QString> start(const QString& dataDir, const QString& demoPassword);
    // What the start output tells about the demo data (how to sign in).
    QStringList startNotes() const { return notes_; }

    ApiServer& api() { return api_; }
    ChatCore& chat() { return chat_; }
    ServerClock& clock() { return clock_; }
    qint64 nowMs() const;
    AccountDb& db() { return *db_; }
    AccountStore& accounts() { return *accounts_; }
    AuthSessions& sessions() { return *sessions_; }
    SmsCodes& smsCodes() { return *sms_; }
    PasswordLock& passwordLock() { return *passwordLock_; }
    EnterpriseStore& enterprise() { return *enterprise_; }
    NoticeStore& notices() { return *notices_; }
    const PasswordKeyPair& passwordKeys() const { return *keys_; }

    // The account of the request's bearer token.
    std::optional<Account> authenticate(const QHttpServerRequest& request) const;

    // Makes an account and its chat profile (nickname "用户" + the last four
    // digits unless given, custom field "UserName" = the username). An empty
    // username picks a free one; an empty password leaves SMS sign-in only.
    // Error text (user-facing) on failure.
    std::variant<Account, QString> createAccount(const QString& phone, const QString& password,
                                                 const QString& username, const QString& nickname,
                                                 const QString& source);

    // The account's enterprise binding and whether its code can be used.
    struct EnterpriseView {
        std::optional<EnterpriseBinding> binding;
        std::optional<EnterpriseCode> code;
        bool bound = false;
        bool available = false;
        QString unavailableReason;
    };
    EnterpriseView enterpriseOf(qint64 accountId) const;

    // Seeds the chats of the first demo account once per data folder
    // (seedChats with the second demo account as the peer): the line that
    // tells what happened.
    QString seedDemoChats(int conversations, int messages,
                          const std::function<void(const QString&)>& progress = {});  // account_demo_seed.cpp

    // Signs the account in: a new token and the sign-in answer
    // (CustomerRegisterResp). None when no token can be made.
    std::optional<QJsonObject> signIn(const Account& account);

private:
    QString freeUsername() const;
    void seedDemoData(const QString& demoPassword);  // account_demo_seed.cpp
    void noteDemoData();                             // account_demo_seed.cpp

    ApiServer& api_;
    ChatCore& chat_;
    ServerClock& clock_;
    SessionTable& controlTokens_;
    std::unique_ptr<AccountDb> db_;
    std::unique_ptr<AccountStore> accounts_;
    std::unique_ptr<AuthSessions> sessions_;
    std::unique_ptr<SmsCodes> sms_;
    std::unique_ptr<PasswordLock> passwordLock_;
    std::unique_ptr<EnterpriseStore> enterprise_;
    std::unique_ptr<NoticeStore> notices_;
    std::unique_ptr<PasswordKeyPair> keys_;
    QStringList notes_;
};

// Route groups of the account service (each in its own source file).
void installAuthRoutes(AccountService& service);        // auth_routes.cpp
void installProfileRoutes(AccountService& service);     // account_profile_routes.cpp
void installEnterpriseRoutes(AccountService& service);  // enterprise_routes.cpp
void installNoticeRoutes(AccountService& service);      // notice_routes.cpp
void installFriendRestRoutes(AccountService& service);  // account_friend_routes.cpp
void installAccountControlRoutes(AccountService& service);  // control_account_routes.cpp
void installChatControlRoutes(AccountService& service);     // control_chat_routes.cpp

// Wraps a handler (request, account) into a route handler that answers the
// envelope code 401 without a live token.
template <typename Handler>
auto signedIn(AccountService& service, Handler handler) {
    return [&service, handler](const QHttpServerRequest& request) {
        const auto account = service.authenticate(request);
        if (!account) return Envelope::unauthorized();
        return handler(request, *account);
    };
}

}  // namespace velora::devserver
