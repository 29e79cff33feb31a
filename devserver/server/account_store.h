#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace velora::devserver {

class AccountDb;

// One account of the account service. Its chat user id is its id in decimal.
struct Account {
    qint64 id = 0;
    QString phone;
    QString username;  // the public account number, unique without regard to case
    QString nickname;
    QString avatar;
    int gender = 0;
    QString passwordHash;  // empty: signs in by SMS code only
    QString registerSource;
    int usernameUpdates = 0;
    qint64 createdAtMs = 0;
    qint64 lastLoginAtMs = 0;

    QString chatUserId() const { return QString::number(id); }
    bool hasPassword() const { return !passwordHash.isEmpty(); }
};

// The accounts table. Ids start at 10001.
class AccountStore {
public:
    explicit AccountStore(AccountDb& db) : db_(db) {}

    std::optional<Account> byId(qint64 id) const;
    std::optional<Account> byPhone(const QString& phone) const;
    std::optional<Account> byUsername(const QString& username) const;
    // A phone number or a public account number.
    std::optional<Account> byPrincipal(const QString& principal) const;
    QList<Account> all() const;

    // Inserts a new account and answers it with its id; none when the phone
    // or the username is taken or the store fails.
    std::optional<Account> insert(const Account& account);

    bool setPasswordHash(qint64 id, const QString& hash);
    bool setNickname(qint64 id, const QString& nickname);
    // Also counts the change.
    bool setUsername(qint64 id, const QString& username);
    bool setGender(qint64 id, int gender);
    bool setPhone(qint64 id, const QString& phone);
    bool setAvatar(qint64 id, const QString& avatar);
    bool touchLogin(qint64 id, qint64 nowMs);

private:
    std::optional<Account> findBy(const QString& sql, const QVariant& value) const;
    bool update(const QString& sql, const QVariant& value, qint64 id);

    AccountDb& db_;
};

// The rules below match the whole text: no surrounding spaces, no final line
// break, ASCII digits only.

// "1[3-9][0-9]{9}": the phone numbers the service accepts.
bool isPhoneNumber(const QString& text);
// "138****0001": the middle four digits hidden.
QString maskPhone(const QString& phone);
// 4 to 20 characters: an ASCII letter, then letters, digits or "_".
bool isAcceptableUsername(const QString& text);
// Why a nickname cannot be used (empty, over 32 characters, control or
// text-direction characters), user-facing; none when it can.
std::optional<QString> nicknameRefusal(const QString& nickname);
// An SMS code as the service sends them: 6 digits.
bool isSmsCodeText(const QString& text);
// An enterprise code: 6 ASCII letters or digits.
bool isEnterpriseCodeText(const QString& text);
// A positive decimal id (an account, which is also its chat user id, a
// binding, a notice); none for anything else.
std::optional<qint64> decimalIdOf(const QString& text);

}  // namespace velora::devserver
