#pragma once

#include "devserver/core/group_store.h"
#include "devserver/core/op_table.h"

#include <QJsonObject>

#include <optional>
#include <variant>

namespace velora::devserver {

class ChatCore;

// Limits of group texts (characters).
inline constexpr int kGroupMaxName = 100;
inline constexpr int kGroupMaxText = 1000;  // notice, introduction
inline constexpr int kGroupMaxUrl = 2048;

// The group of a request and the caller's membership in it.
struct GroupContext {
    GroupRecord group;
    std::optional<MemberRecord> self;
};

// Looks up a group for `userID`: an unknown group, a dismissed one and,
// when `needMember`, a caller who is not a member are refused with their codes.
std::variant<GroupContext, OpResult> groupFor(ChatCore& core, const QString& groupID, const QString& userID,
                                              bool needMember);

// Refusals shared by the group operations.
OpResult groupNoPermission(const QString& why);
OpResult groupServiceError();

bool isOwnerOrAdmin(const MemberRecord& member);

// A custom-field map of a request (group or member): text keys of 1 to 64
// characters, text values of at most a few KiB; rejects anything else.
QJsonObject readCustomInfo(OpArgs& a, const char* key);
// Merges `changes` into `current` by key; false when the result would hold
// too many keys.
bool mergeCustomInfo(QJsonObject& current, const QJsonObject& changes);

// The operations of group_info_ops.cpp (profile, owner, dismissal) and
// group_member_ops.cpp (invite, kick, quit, roles, member fields).
void addGroupInfoOps(OpTable& ops);
void addGroupMemberOps(OpTable& ops);

}  // namespace velora::devserver
