#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace velora::devserver {

// In-memory bearer tokens → account id. Stands in for the account service's
// sessions until that exists; the control API mints tokens from it for tests.
class SessionTable {
public:
    // A new random token for `accountId`; empty when no randomness is available.
    QString create(const QString& accountId);
    std::optional<QString> accountFor(const QString& token) const;
    void remove(const QString& token);

private:
    QHash<QString, QString> accounts_;
};

}  // namespace velora::devserver
