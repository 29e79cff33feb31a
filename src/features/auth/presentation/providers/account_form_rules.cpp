/*
 * Holds the stateless checks behind the account forms: field formats, sorting of server messages
 * by the text they contain, and countdown rounding.
 */
#include "features/auth/presentation/providers/account_form_rules.h"

#include <QRegularExpression>
#include <QStringList>

namespace velora {

namespace AccountFormRules {

bool isValidPhone(const QString& phone) {
    // Anchored at both ends: "$" alone also matches before a final line break.
    static const QRegularExpression pattern(QRegularExpression::anchoredPattern(QStringLiteral("1[3-9][0-9]{9}")));
    return pattern.match(phone).hasMatch();
}

// QString::size() counts UTF-16 units, so a character outside the basic plane counts as two.
bool hasCodeLength(const QString& code) { return code.size() == 6; }

bool isCredentialError(const QString& message) {
    static const QStringList fragments{
        QStringLiteral("密码错误"), QStringLiteral("账号或密码"), QStringLiteral("账号密码"),
        QStringLiteral("用户名或密码"), QStringLiteral("帐号或密码"),
    };
    // A fragment may stand anywhere in the message, so wording around it does not matter.
    for (const QString& fragment : fragments) {
        if (message.contains(fragment)) return true;
    }
    return false;
}

bool isCodeMessage(const QString& message) {
    return message.contains(QStringLiteral("验证码")) || message.toLower().contains(QStringLiteral("captcha"));
}

}  // namespace AccountFormRules

int remainingSmsCountdownSeconds(qint64 endsAtMs, qint64 nowMs) {
    const qint64 left = endsAtMs - nowMs;
    if (left <= 0) return 0;
    // Adding 999 rounds up: 1 ms left gives 1, 1000 gives 1, and 1001 gives 2, so 0 appears only
    // when the time is up.
    return static_cast<int>((left + 999) / 1000);
}

}  // namespace velora
