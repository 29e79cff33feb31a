#pragma once

#include <QString>

namespace velora {

// Why the account may not use the service. The sign-in sequence raises only
// unbound and unavailable.
enum class InviteCodeStatus { valid, unbound, unavailable };

// The enterprise gate's refusal: "企业号未绑定" or "企业号不可用", and the
// token of the sign-in request so the code can be (re)bound before the
// sign-in is stored.
struct InviteCodeInvalid {
    InviteCodeStatus status = InviteCodeStatus::unbound;
    QString message;
    QString token;
};

}  // namespace velora
