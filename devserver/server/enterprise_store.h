#pragma once

#include <QList>
#include <QString>

#include <optional>

namespace velora::devserver {

class AccountDb;

namespace EnterpriseRole {
inline const QString kOwner = QStringLiteral("OWNER");
inline const QString kManager = QStringLiteral("MANAGER");
inline const QString kMember = QStringLiteral("MEMBER");
inline bool isRole(const QString& r) { return r == kOwner || r == kManager || r == kMember; }
}  // namespace EnterpriseRole

namespace EnterpriseStatus {
inline const QString kActive = QStringLiteral("ACTIVE");
inline const QString kReplaced = QStringLiteral("REPLACED");
inline const QString kRevoked = QStringLiteral("REVOKED");
inline bool isStatus(const QString& s) { return s == kActive || s == kReplaced || s == kRevoked; }
}  // namespace EnterpriseStatus

// An enterprise code: six characters that accounts bind to.
struct EnterpriseCode {
    qint64 id = 0;
    QString code;
    QString name;
    QString status = EnterpriseStatus::kActive;
    qint64 startTimeMs = 0;
    qint64 expireTimeMs = 0;  // 0: never expires
    int maxUserCount = 0;
    qint64 createdAtMs = 0;
};

// Whether a code can be used now, and if not, why (a text naming "企业号").
struct CodeAvailability {
    bool available = false;
    QString reason;
};
CodeAvailability availabilityOf(const EnterpriseCode& code, qint64 nowMs);

// An account's binding to a code. An account has at most one ACTIVE binding;
// binding another code marks the older one REPLACED.
struct EnterpriseBinding {
    qint64 id = 0;
    qint64 codeId = 0;
    qint64 accountId = 0;
    QString role;
    QString status;
    qint64 bindTimeMs = 0;
    qint64 replacedTimeMs = 0;
};

class EnterpriseStore {
public:
    explicit EnterpriseStore(AccountDb& db) : db_(db) {}

    std::optional<EnterpriseCode> codeById(qint64 id) const;
    // Letter case does not matter.
    std::optional<EnterpriseCode> codeByText(const QString& code) const;
    QList<EnterpriseCode> allCodes() const;
    // Creates the code or updates the one with the same text.
    std::optional<EnterpriseCode> saveCode(const EnterpriseCode& code);

    std::optional<EnterpriseBinding> activeBindingOf(qint64 accountId) const;
    std::optional<EnterpriseBinding> bindingById(qint64 id) const;
    int activeCount(qint64 codeId) const;
    // The active bindings of a code, owner first, then by bind time.
    QList<EnterpriseBinding> activeBindings(qint64 codeId, int offset, int limit) const;
    // The active owners and managers of a code.
    QList<EnterpriseBinding> managers(qint64 codeId) const;
    QList<EnterpriseBinding> allBindings() const;

    // Binds the account to the code with `role`; its older active binding
    // becomes REPLACED. A binding to the code it is already bound to stays.
    std::optional<EnterpriseBinding> bind(qint64 accountId, qint64 codeId, const QString& role, qint64 nowMs);
    // Sets the role of bindings, all or none.
    bool setRoles(const QList<qint64>& bindingIds, const QString& role);

private:
    AccountDb& db_;
};

}  // namespace velora::devserver
