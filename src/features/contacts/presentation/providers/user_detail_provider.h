#pragma once

#include "domain/contacts/contact.h"
#include "platform/async/liveness.h"
#include "platform/state/notifier.h"
#include "platform/state/provider.h"

#include <QCoroTask>
#include <QString>

#include <optional>

namespace velora {

class ProviderContainer;

// What the user detail views show of one user: the profile, whether the
// user is on my friend list and whether our one-to-one chat is muted.
struct UserDetailState {
    std::optional<Contact> user;
    bool isFriend = false;
    bool isLoading = false;
    std::optional<QString> error;
    bool isMuted = false;

    // Each value given replaces its field; an error not given is cleared, so
    // every change that names no error drops the previous one.
    struct Changes {
        std::optional<Contact> user = {};
        std::optional<bool> isFriend = {};
        std::optional<bool> isLoading = {};
        std::optional<QString> error = {};
        std::optional<bool> isMuted = {};
    };
    UserDetailState copyWith(const Changes& changes) const;

    bool operator==(const UserDetailState&) const = default;
};

// The detail state of one user (keyed by the user id). Callers pass the same
// user id that keys the holder.
class UserDetailNotifier : public Notifier<UserDetailState> {
    Q_OBJECT
public:
    UserDetailNotifier(ProviderContainer& container, QString userID, QObject* parent = nullptr);
    const QString& userID() const { return userID_; }

    // Loads the profile and the one-way friendship together, refreshes the
    // blacklist kept on this device and reads the mute flag of the one-to-one
    // conversation. A newer load supersedes a running one.
    QCoro::Task<> loadUserInfo(QString userID);
    // Stores the remark (empty: clears it). When a user is loaded, reloads it
    // and names the one-to-one chat and its conversation row after the short
    // remark, else after the nickname. False when the service refused.
    QCoro::Task<bool> updateRemark(QString userID, QString remark);
    // Sends a friend request; on success the user counts as a friend until
    // the next load.
    QCoro::Task<bool> addFriend(QString addWording, QString remark, QString userID);
    // Switches notifications of the one-to-one chat. The flag flips only when
    // the service took the change; false otherwise.
    QCoro::Task<bool> toggleMute(QString userID);

private:
    ProviderContainer& container_;
    QString userID_;
    Generation loads_;
};

// Kept alive once read; a sign-out discards the family, so the next account
// never sees this one's remarks, friendships or mute flags.
inline const ProviderFamily<UserDetailNotifier> userDetailProvider{
    QStringLiteral("userDetailProvider"),
    [](ProviderContainer& container, const QString& userID) { return new UserDetailNotifier(container, userID); },
    ProviderOptions{.keepAlive = true, .resetOnSignOut = true}};

}  // namespace velora
