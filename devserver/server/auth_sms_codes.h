#pragma once

#include <QHash>
#include <QString>

#include <optional>

namespace velora::devserver {

// Verification codes "sent" to phones: six random digits, valid for five
// minutes, used once. They live in memory only and are never logged; the
// control API reads them for tests and demonstrations.
class SmsCodes {
public:
    static constexpr qint64 kLifetimeMs = 5 * 60 * 1000;
    static constexpr qint64 kResendAfterMs = 60 * 1000;
    // Wrong guesses a code survives; the next one voids it.
    static constexpr int kMaxWrongAttempts = 5;

    enum class Issue { Issued, TooSoon, Failed };
    Issue issue(const QString& phone, qint64 nowMs);

    enum class Check { Ok, Missing, Expired, Wrong, Exhausted };
    // Checks `code` against the phone's code; Ok uses it up.
    Check verify(const QString& phone, const QString& code, qint64 nowMs);
    // The user-facing refusal text of a failed check (each names "验证码").
    static QString refusalText(Check check);

    struct Latest {
        QString code;
        qint64 expiresAtMs = 0;
        bool used = false;
    };
    // The phone's most recent code, used or not, while it has not expired.
    std::optional<Latest> latest(const QString& phone, qint64 nowMs) const;

private:
    struct Entry {
        QString code;
        qint64 issuedAtMs = 0;
        qint64 expiresAtMs = 0;
        int wrongAttempts = 0;
        bool used = false;
    };
    void prune(qint64 nowMs);

    QHash<QString, Entry> entries_;
};

}  // namespace velora::devserver
