#pragma once

#include <QString>

namespace velora {

// Field rules shared by the three account forms.
namespace AccountFormRules {

// "1[3-9]" and nine more ASCII digits, the whole text as given (no trimming,
// no final line break).
bool isValidPhone(const QString& phone);
// An SMS or enterprise code: exactly 6 characters of any kind.
bool hasCodeLength(const QString& code);
// Whether a server's sign-in message means a wrong account or password.
bool isCredentialError(const QString& message);
// Whether a server's message is about the verification code: it names
// "验证码", or "captcha" in any case.
bool isCodeMessage(const QString& message);

}  // namespace AccountFormRules

// Seconds left until `endsAtMs`, rounded up; 0 once it is reached.
int remainingSmsCountdownSeconds(qint64 endsAtMs, qint64 nowMs);

}  // namespace velora
