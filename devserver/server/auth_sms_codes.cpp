/*
 * Keeps one code per phone in a hash and walks it through issue, guesses, use and expiry. issue()
 * first prunes expired entries and then replaces the phone's entry, while verify() changes that
 * entry in place by counting wrong guesses or marking it used. latest() only reads. The times come
 * from the caller, so the limits hold only if all calls use the same clock.
 */
#include "devserver/server/auth_sms_codes.h"

#include "devserver/server/account_store.h"
#include "devserver/server/secure_random.h"

#include <openssl/crypto.h>

#include <cstring>

namespace velora::devserver {

namespace {
// Six uniformly drawn decimal digits; empty when no randomness is available.
QString randomDigits() {
    constexpr quint32 kRange = 1'000'000;
    // This is 4,294,000,000, the largest multiple of a million that fits. Draws from there up are
    // thrown away, since their remainders 0 to 967,295 would otherwise come up slightly more often
    // than the rest.
    constexpr quint32 kLimit = 0xFFFFFFFFu - (0xFFFFFFFFu % kRange);
    for (int attempt = 0; attempt < 16; ++attempt) {
        const QByteArray bytes = secureRandomBytes(4);
        if (bytes.size() != 4) return {};
        quint32 value = 0;
        std::memcpy(&value, bytes.constData(), 4);
        // Zero padding keeps six digits: a remainder of 42 becomes 000042.
        if (value < kLimit) return QStringLiteral("%1").arg(value % kRange, 6, 10, QLatin1Char('0'));
    }
    return {};
}
}  // namespace

void SmsCodes::prune(qint64 nowMs) {
    for (auto it = entries_.begin(); it != entries_.end();) {
        if (it->expiresAtMs <= nowMs) it = entries_.erase(it);
        else ++it;
    }
}

SmsCodes::Issue SmsCodes::issue(const QString& phone, qint64 nowMs) {
    prune(nowMs);
    const auto it = entries_.constFind(phone);
    // With a code issued at 0, a request at 59,999 ms is too soon and one at 60,000 ms gets a new
    // code. A used code still holds the wait, and a clock set back before the issue time does not
    // block.
    if (it != entries_.constEnd() && nowMs - it->issuedAtMs < kResendAfterMs && nowMs >= it->issuedAtMs)
        return Issue::TooSoon;
    const QString code = randomDigits();
    if (code.isEmpty()) return Issue::Failed;
    // Replacing the entry voids the former code and starts again with no wrong attempts.
    entries_.insert(phone, Entry{code, nowMs, nowMs + kLifetimeMs, 0, false});
    return Issue::Issued;
}

SmsCodes::Check SmsCodes::verify(const QString& phone, const QString& code, qint64 nowMs) {
    const auto it = entries_.find(phone);
    if (it == entries_.end() || it->used) return Check::Missing;
    if (it->expiresAtMs <= nowMs) {
        // Expired is reported once; with the entry gone, the next try gets Missing.
        entries_.erase(it);
        return Check::Expired;
    }
    if (it->wrongAttempts >= kMaxWrongAttempts) return Check::Exhausted;
    // A text that cannot be a code is wrong without costing the code a try.
    if (!isSmsCodeText(code)) return Check::Wrong;
    const QByteArray expected = it->code.toLatin1();
    const QByteArray given = code.toLatin1();
    // The sizes are compared first because CRYPTO_memcmp reads the same number of bytes from both.
    // Its running time does not depend on where the digits differ.
    if (given.size() != expected.size() ||
        CRYPTO_memcmp(given.constData(), expected.constData(), static_cast<size_t>(expected.size())) != 0) {
        ++it->wrongAttempts;
        // The fifth wrong guess already returns Exhausted, and from then on even the right code is
        // refused.
        return it->wrongAttempts >= kMaxWrongAttempts ? Check::Exhausted : Check::Wrong;
    }
    // The entry stays after use, so latest() can still show it and the resend wait still counts.
    it->used = true;
    return Check::Ok;
}

QString SmsCodes::refusalText(Check check) {
    switch (check) {
    case Check::Ok: return {};
    case Check::Missing: return QStringLiteral("验证码无效，请先获取验证码");
    case Check::Expired: return QStringLiteral("验证码已过期，请重新获取");
    case Check::Wrong: return QStringLiteral("验证码错误");
    case Check::Exhausted: return QStringLiteral("验证码错误次数过多，请重新获取");
    }
    return QStringLiteral("验证码错误");
}

std::optional<SmsCodes::Latest> SmsCodes::latest(const QString& phone, qint64 nowMs) const {
    const auto it = entries_.constFind(phone);
    if (it == entries_.constEnd() || it->expiresAtMs <= nowMs) return std::nullopt;
    return Latest{it->code, it->expiresAtMs, it->used};
}

}  // namespace velora::devserver
