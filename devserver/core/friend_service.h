#pragma once

#include <QString>

#include <optional>

namespace velora::devserver {

class ChatCore;

// What the REST server asks of the friend area.

// Whether `from` has a friend request waiting at `to`.
bool hasPendingApplication(ChatCore& core, const QString& from, const QString& to);

// The remark `owner` gave `other`; nothing when owner does not list other.
// (The REST server answers only for other = the caller.)
std::optional<QString> remarkGivenTo(ChatCore& core, const QString& owner, const QString& other);

// The offline-push information of a shadow message.
struct ShadowPush {
    QString title;
    QString desc;
    QString ext;  // JSON text
};

// Hands the online session of `to` an online-only text message from `from`
// (never stored, never counted) carrying the push information. False when
// `to` is offline, either user is unknown or `to` blocked `from`.
bool deliverOnlineShadowMessage(ChatCore& core, const QString& from, const QString& to, const QString& text,
                                const ShadowPush& push);

}  // namespace velora::devserver
