#pragma once

#include <QSqlDatabase>
#include <QString>

#include <optional>

namespace velora::devserver {

// The account service's SQLite database (<data>/accounts.sqlite, owner-only):
// accounts, sign-in sessions, enterprise codes and their bindings, notices,
// and a few settings of the service itself.
class AccountDb {
public:
    AccountDb();
    ~AccountDb();
    AccountDb(const AccountDb&) = delete;
    AccountDb& operator=(const AccountDb&) = delete;

    // Opens (or creates) the file and its tables. Error text on failure.
    std::optional<QString> open(const QString& file);
    QSqlDatabase database() const;

    // Service settings by key ("seeded", "noticeVersion").
    QString setting(const QString& key) const;
    bool setSetting(const QString& key, const QString& value);

private:
    QString connection_;
};

}  // namespace velora::devserver
