#pragma once

#include <QString>
#include <QStringList>

namespace velora::devserver {

class ChatCore;
class OpTable;

// The parts of the friend area (registered by registerFriendArea).
void addFriendListOps(OpTable& ops);         // friend_list_ops.cpp
void addFriendApplicationOps(OpTable& ops);  // friend_application_ops.cpp
void addBlacklistOps(OpTable& ops);          // blacklist_ops.cpp

// Friendship events, sent to the user's session when there is one.
namespace FriendEvents {
// onFriendListAdded / onFriendInfoChanged with owner's records of `others`.
void friendsAdded(ChatCore& core, const QString& owner, const QStringList& others);
void friendsChanged(ChatCore& core, const QString& owner, const QStringList& others);
void friendsDeleted(ChatCore& core, const QString& owner, const QStringList& others);
// onFriendApplicationListAdded with the application as `viewer` sees it.
void applicationAdded(ChatCore& core, const QString& viewer, const QString& applicant, const QString& target);
void applicationsDeleted(ChatCore& core, const QString& viewer, const QStringList& others);
}  // namespace FriendEvents

}  // namespace velora::devserver
