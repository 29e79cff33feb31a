#pragma once

#include "devserver/core/op_table.h"

#include <QString>

namespace velora::devserver {

class ChatCore;

// Mutes a member of a group until `muteUntil` (epoch seconds; 0 lifts the
// mute). There is no client operation for it: the control API of the
// loopback server calls it. Every member gets the member-change tips (type
// 8) from `operatorID`, a member of the group (the owner when empty). While
// muted, an ordinary member's sends are refused; owners and administrators
// may still speak.
OpResult setGroupMemberMuteUntil(ChatCore& core, const QString& groupID, const QString& userID, qint64 muteUntil,
                                 const QString& operatorID = {});

}  // namespace velora::devserver
