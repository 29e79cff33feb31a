// Groups: creation, reading groups and members, the group receive option,
// and the group's part in sending, history and the records of messages and
// conversations.
#include "devserver/core/group_ops.h"

#include "devserver/core/chat_core.h"
#include "devserver/core/conversation_store.h"
#include "devserver/core/core_areas.h"
#include "devserver/core/sql.h"
#include "devserver/core/user_store.h"
#include "platform/chat_sdk/sdk_codes.h"

#include <QJsonArray>
#include <QRegularExpression>

#include <algorithm>

namespace velora::devserver {

namespace {
constexpr int kMaxCustomKeys = 16;
// Measured in UTF-8 bytes, not characters: 8192 bytes hold 8192 ASCII characters but only 2730
// characters of three bytes each.
constexpr int kMaxCustomValueBytes = 8 * 1024;
constexpr int kMemberPage = 100;
constexpr int kMaxLookUp = 100;

// Checks the form only; create looks up whether the id is taken. The pattern is anchored, so
// "1234567" and "12345678a" both fail.
bool isNewGroupID(const QString& id) {
    static const QRegularExpression digits(QRegularExpression::anchoredPattern(QStringLiteral("[0-9]{8}")));
    return digits.match(id).hasMatch();
}

// Checks the whole request before opening the transaction, then writes the group, its owner and
// the other members together. Any return before the commit abandons all of those rows, so a group
// never appears without its owner. The a.ok() guards skip later checks once one has failed.
OpResult create(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString groupID = a.text("groupID", 64, true);
    const QString type = a.text("groupType", 32);
    const QString name = a.displayText("groupName", kGroupMaxName);
    const QString faceUrl = a.text("faceUrl", kGroupMaxUrl);
    const QString introduction = a.displayText("introduction", kGroupMaxText, TextLines::Many);
    const QString notification = a.displayText("notification", kGroupMaxText, TextLines::Many);
    const QString addOpt = a.text("addOpt", 32);
    if (a.ok() && !isNewGroupID(groupID)) a.reject(QStringLiteral("groupID must be 8 digits"));
    // An empty type is accepted too, since the record below is given the Work type in either case.
    if (a.ok() && !type.isEmpty() && type != QLatin1String(SDK_GROUP_TYPE_WORK))
        a.reject(QStringLiteral("groupType must be Work"));
    // Members as given, the creator (the owner) left out.
    QList<std::pair<QString, int>> members;
    const QJsonValue list = args.value(QLatin1String("memberList"));
    if (a.ok() && !list.isUndefined() && !list.isNull()) {
        // The list must be shorter than kMaxMembers because the creator takes one place. Raw
        // entries are counted here, before duplicates and the creator are dropped.
        if (!list.isArray() || list.toArray().size() >= GroupStore::kMaxMembers)
            a.reject(QStringLiteral("memberList is invalid"));
        for (const auto& item : list.toArray()) {
            OpArgs m(item.toObject());
            const QString userID = m.userID("userID");
            // A missing role or 0 ends up as an ordinary member. The owner role fits this range
            // but is refused below, as the creator is the sole owner.
            const int role = static_cast<int>(m.integer("role", 0, SDK_GROUP_MEMBER_ROLE_SUPER, 0));
            // The isObject test is needed because toObject turns any other JSON value into an
            // empty object.
            if (!item.isObject() || !m.ok() || (role != 0 && role != SDK_GROUP_MEMBER_ROLE_MEMBER &&
                                                 role != SDK_GROUP_MEMBER_ROLE_ADMIN)) {
                a.reject(QStringLiteral("memberList holds an invalid entry"));
                break;
            }
            // The first entry for a user wins: if one user is listed as administrator and then as
            // member, the administrator role stays.
            const bool seen = std::any_of(members.begin(), members.end(),
                                          [&userID](const auto& p) { return p.first == userID; });
            if (userID != ctx.userID && !seen)
                members.append({userID, role == SDK_GROUP_MEMBER_ROLE_ADMIN ? role : SDK_GROUP_MEMBER_ROLE_MEMBER});
        }
    }
    if (!a.ok()) return a.invalid();
    UserStore users(ctx.core);
    // Counted over the filtered list, so repeated entries count once and the owner isn't included.
    int admins = 0;
    for (const auto& [userID, role] : members) {
        if (!users.exists(userID))
            return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: unknown user ") + userID);
        if (role == SDK_GROUP_MEMBER_ROLE_ADMIN) ++admins;
    }
    if (admins > GroupStore::kMaxAdmins)
        return OpResult::fail(SDK_ERR_GROUP_ADMIN_LIMIT, QStringLiteral("a group has at most 10 administrators"));

    GroupStore groups(ctx.core);
    const OpResult taken = OpResult::fail(SDK_ERR_GROUP_ID_IN_USE, QStringLiteral("group id is already in use"));
    // An early answer for the common case, before a transaction is opened. The insert below still
    // has to handle an id taken in the meantime.
    if (groups.find(groupID)) return taken;
    const qint64 now = Clock::instance().nowSecs();
    GroupRecord g;
    g.groupID = groupID;
    g.groupType = QLatin1String(SDK_GROUP_TYPE_WORK);
    g.name = name;
    g.faceUrl = faceUrl;
    g.introduction = introduction;
    g.notification = notification;
    g.owner = ctx.userID;
    g.createTime = now;
    g.addOpt = addOpt;
    SqlTransaction tx(ctx.core.database());
    if (!tx.active()) return groupServiceError();
    // A failed insert can mean a taken id or a storage error; looking the id up again tells the
    // two apart.
    if (!groups.insertGroup(g)) return groups.find(groupID) ? taken : groupServiceError();
    MemberRecord owner;
    owner.groupID = groupID;
    owner.userID = ctx.userID;
    owner.role = SDK_GROUP_MEMBER_ROLE_SUPER;
    owner.joinTime = now;
    if (!groups.saveMember(owner)) return groupServiceError();
    for (const auto& [userID, role] : members) {
        // Copying the owner's record carries over the group id and join time. Any further field
        // set on the owner above would reach every member unless it is reset here.
        MemberRecord m = owner;
        m.userID = userID;
        m.role = role;
        if (!groups.saveMember(m)) return groupServiceError();
    }
    if (!tx.commit()) return groupServiceError();
    return OpResult::ok(QJsonObject{{QStringLiteral("groupID"), groupID}});
}

OpResult joinedList(OpContext& ctx, const QJsonObject&) {
    GroupStore groups(ctx.core);
    QJsonArray list;
    // Ids whose group record can't be found are left out instead of failing the whole list.
    for (const auto& id : groups.joinedGroups(ctx.userID))
        if (const auto g = groups.find(id)) list.append(groups.groupJson(*g, ctx.userID));
    return OpResult::ok(list);
}

// Group records for current and former members only.
OpResult info(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QStringList ids = a.texts("groupIDList", kMaxLookUp, 64);
    if (a.ok() && ids.isEmpty()) a.reject(QStringLiteral("groupIDList is required"));
    if (!a.ok()) return a.invalid();
    GroupStore groups(ctx.core);
    QJsonArray list;
    // Holds the first refusal, which is returned only if no group could be read. For an unknown
    // group followed by a readable one, the answer is a success with just the second; if both
    // fail, the first one's code is returned.
    std::optional<OpResult> refusal;
    for (const auto& id : ids) {
        // Membership isn't required here because former members may read the record too; the
        // wasMember check below decides that. A dismissed group is still refused by groupFor.
        auto found = groupFor(ctx.core, id, ctx.userID, false);
        if (auto* r = std::get_if<OpResult>(&found)) {
            if (!refusal) refusal = *r;
            continue;
        }
        const auto& group = std::get<GroupContext>(found);
        if (!group.self && !groups.wasMember(id, ctx.userID)) {
            if (!refusal) refusal = OpResult::fail(SDK_ERR_NOT_GROUP_MEMBER, QStringLiteral("not a group member"));
            continue;
        }
        list.append(QJsonObject{{QStringLiteral("resultCode"), 0},
                                {QStringLiteral("resultMessage"), QString()},
                                {QStringLiteral("info"), groups.groupJson(group.group, ctx.userID)}});
    }
    if (list.isEmpty() && refusal) return *refusal;
    return OpResult::ok(list);
}

OpResult memberList(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString groupID = a.text("groupID", 64, true);
    // The minimum, maximum and default are all the same value, so the call serves only to check
    // the request and its result is dropped.
    a.integer("filter", SDK_GROUP_MEMBER_FILTER_ALL, SDK_GROUP_MEMBER_FILTER_ALL, SDK_GROUP_MEMBER_FILTER_ALL);
    const QString cursor = a.text("nextSeq", 1024);
    if (!a.ok()) return a.invalid();
    auto found = groupFor(ctx.core, groupID, ctx.userID, true);
    if (auto* r = std::get_if<OpResult>(&found)) return *r;
    GroupStore groups(ctx.core);
    // The cursor comes from the nextSeq of the previous answer. No page at all means the cursor
    // was unusable and is reported as a bad parameter, unlike a page without rows, which is a
    // normal answer.
    const auto page = groups.memberPage(groupID, cursor, kMemberPage);
    if (!page) return OpResult::fail(SDK_ERR_INVALID_PARAMETERS, QStringLiteral("invalid parameter: nextSeq"));
    QJsonArray list;
    for (const auto& m : page->rows) list.append(groups.memberJson(m));
    return OpResult::ok(QJsonObject{{QStringLiteral("nextSeq"), page->nextCursor},
                                    {QStringLiteral("memberInfoList"), list}});
}

// The members among the given ids; asked by a member.
OpResult membersInfo(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString groupID = a.text("groupID", 64, true);
    const QStringList ids = a.texts("userIDList", GroupStore::kMaxMembers, 128);
    if (!a.ok()) return a.invalid();
    auto found = groupFor(ctx.core, groupID, ctx.userID, true);
    if (auto* r = std::get_if<OpResult>(&found)) return *r;
    GroupStore groups(ctx.core);
    QJsonArray list;
    QStringList seen;
    for (const auto& id : ids) {
        // Each id is answered once, in the order of its first appearance. Ids that aren't members
        // are left out without an error.
        if (seen.contains(id)) continue;
        seen.append(id);
        if (const auto m = groups.member(groupID, id)) list.append(groups.memberJson(*m));
    }
    return OpResult::ok(list);
}

OpResult setReceiveOpt(OpContext& ctx, const QJsonObject& args) {
    OpArgs a(args);
    const QString groupID = a.text("groupID", 64, true);
    // The default of -1 marks a missing opt, which the next check turns into a refusal.
    const int opt = static_cast<int>(a.integer("opt", SDK_RECEIVE_MESSAGE, SDK_RECEIVE_NOT_NOTIFY_MESSAGE_EXCEPT_AT, -1));
    if (a.ok() && opt < 0) a.reject(QStringLiteral("opt is required"));
    if (!a.ok()) return a.invalid();
    auto found = groupFor(ctx.core, groupID, ctx.userID, true);
    if (auto* r = std::get_if<OpResult>(&found)) return *r;
    ConversationStore conversations(ctx.core);
    ConversationRow row = conversations.rowOrNew(ctx.userID, SDK_CONV_GROUP, groupID);
    // rowOrNew gives a row even when none is stored, so an equal option alone doesn't prove that
    // it was saved. Only a stored row with the same option can skip the save.
    if (row.recvOpt == opt && conversations.find(ctx.userID, row.conversationID)) return OpResult::ok();
    row.recvOpt = opt;
    if (!conversations.save(row)) return groupServiceError();
    // A conversation that isn't visible keeps the new option but produces no event.
    if (row.visible) {
        ChatCore& core = ctx.core;
        const QString owner = ctx.userID, id = row.conversationID;
        // The callback holds its own copies of the strings and refers to the core, not to ctx, so
        // it doesn't rely on ctx when it runs.
        ctx.after([&core, owner, id]() { ConversationStore(core).notify(owner, {id}, ConversationChange::Changed); });
    }
    return OpResult::ok();
}

// ---- hooks ----

GroupSendRoute sendRoute(ChatCore& core, const QString& sender, const QString& groupID) {
    // Asking for membership guarantees that self is set below, so the role and mute can be read
    // without another check.
    auto found = groupFor(core, groupID, sender, true);
    if (auto* r = std::get_if<OpResult>(&found)) return GroupSendRoute{r->code, r->desc, {}};
    const auto& group = std::get<GroupContext>(found);
    // Owners and administrators (whitelisted members included) may always speak.
    if (group.self->role == SDK_GROUP_MEMBER_ROLE_MEMBER) {
        if (group.group.allMuted)
            return GroupSendRoute{SDK_ERR_GROUP_MUTED, QStringLiteral("all members are muted"), {}};
        // The time is compared on every send, so an expired mute needs no clean-up. The end is
        // exclusive: a mute until 1000 blocks at 999 and no longer at 1000, and 0 never blocks.
        if (group.self->muteUntil > Clock::instance().nowSecs())
            return GroupSendRoute{SDK_ERR_GROUP_MUTED, QStringLiteral("you are muted in this group"), {}};
    }
    // Code 0 allows the send. The ids are those of all members, the sender included.
    return GroupSendRoute{0, {}, GroupStore(core).memberIDs(groupID)};
}

// Only current members get through, unlike in info, where former members may read. On success the
// viewer's own joinSeq is handed back with code 0.
GroupHistoryAccess historyAccess(ChatCore& core, const QString& viewer, const QString& groupID) {
    auto found = groupFor(core, groupID, viewer, true);
    if (auto* r = std::get_if<OpResult>(&found)) return GroupHistoryAccess{r->code, r->desc, 0};
    return GroupHistoryAccess{0, {}, std::get<GroupContext>(found).self->joinSeq};
}
}  // namespace

// ---------------------------------------------------------------- shared helpers

std::variant<GroupContext, OpResult> groupFor(ChatCore& core, const QString& groupID, const QString& userID,
                                              bool needMember) {
    GroupStore groups(core);
    // An empty id skips the lookup and gets the same answer as an unknown group.
    auto group = groupID.isEmpty() ? std::nullopt : groups.find(groupID);
    if (!group) return OpResult::fail(SDK_ERR_GROUP_NOT_FOUND, QStringLiteral("group not found"));
    if (group->dismissed) return OpResult::fail(SDK_ERR_GROUP_DISMISSED, QStringLiteral("group dismissed"));
    // The context holds copies, so a caller that changes the group or member must save the record
    // itself. Without needMember, self may be empty and has to be tested before use.
    GroupContext out{*group, groups.member(groupID, userID)};
    if (needMember && !out.self)
        return OpResult::fail(SDK_ERR_NOT_GROUP_MEMBER, QStringLiteral("not a group member"));
    return out;
}

OpResult groupNoPermission(const QString& why) { return OpResult::fail(SDK_ERR_GROUP_NO_PERMISSION, why); }

OpResult groupServiceError() { return OpResult::fail(SDK_ERR_FAILED, QStringLiteral("service error")); }

bool isOwnerOrAdmin(const MemberRecord& m) {
    return m.role == SDK_GROUP_MEMBER_ROLE_SUPER || m.role == SDK_GROUP_MEMBER_ROLE_ADMIN;
}

// An empty result can mean a rejected map or one without fields, so callers have to look at a.ok()
// to tell them apart. One bad field rejects the whole map.
QJsonObject readCustomInfo(OpArgs& a, const char* key) {
    const QJsonObject in = a.object(key);
    if (!a.ok()) return {};
    if (in.size() > kMaxCustomKeys) {
        a.reject(QLatin1String(key) + QStringLiteral(" holds too many fields"));
        return {};
    }
    for (auto it = in.begin(); it != in.end(); ++it) {
        if (it.key().isEmpty() || it.key().size() > 64 || !it.value().isString() ||
            it.value().toString().toUtf8().size() > kMaxCustomValueBytes) {
            a.reject(QLatin1String(key) + QStringLiteral(" holds an invalid field"));
            return {};
        }
    }
    return in;
}

// Changes are written into current even when the result is false, so the caller must then discard
// it. With 10 stored keys, 8 changes that replace 2 of them give 16 and pass; replacing only 1
// gives 17 and fails. An empty value still occupies its key.
bool mergeCustomInfo(QJsonObject& current, const QJsonObject& changes) {
    for (auto it = changes.begin(); it != changes.end(); ++it) current.insert(it.key(), it.value());
    return current.size() <= kMaxCustomKeys;
}

// The tables come first: if they can't be created, no operation or hook is registered that would
// depend on them.
bool registerGroupArea(ChatCore& core) {
    if (!GroupStore::createTables(core)) return false;
    OpTable& ops = core.ops();
    ops.add(QStringLiteral("group.create"), &create);
    ops.add(QStringLiteral("group.getJoinedList"), &joinedList);
    ops.add(QStringLiteral("group.getInfo"), &info);
    ops.add(QStringLiteral("group.getMemberList"), &memberList);
    ops.add(QStringLiteral("group.getMembersInfo"), &membersInfo);
    ops.add(QStringLiteral("message.setGroupReceiveOpt"), &setReceiveOpt);
    addGroupInfoOps(ops);
    addGroupMemberOps(ops);

    CoreHooks& hooks = core.hooks();
    // These hooks are single slots, so assigning replaces whatever was set before, while the
    // decorators below are appended to lists shared with other areas.
    hooks.groupSendRoute = &sendRoute;
    hooks.groupHistoryAccess = &historyAccess;
    // Someone who isn't a member gets the undefined role instead of an error. This asks the member
    // record directly and doesn't check whether the group is dismissed.
    hooks.groupMemberRole = [](ChatCore& c, const QString& groupID, const QString& userID) {
        const auto m = GroupStore(c).member(groupID, userID);
        return m ? m->role : SDK_GROUP_MEMBER_UNDEFINED;
    };
    // The sender's name card in the group of a message.
    hooks.messageDecorators.push_back([&core](const QString&, QJsonObject& message) {
        const QString groupID = message.value(QLatin1String("groupID")).toString();
        const QString sender = message.value(QLatin1String("sender")).toString();
        // Messages without a group or a sender stay unchanged, and so do those whose sender has no
        // member record any more.
        if (groupID.isEmpty() || sender.isEmpty()) return;
        if (const auto m = GroupStore(core).member(groupID, sender))
            message.insert(QStringLiteral("nameCard"), m->nameCard);
    });
    // A group conversation shows the group's name (its id when unnamed) and avatar.
    hooks.conversationDecorators.push_back([&core](const QString&, QJsonObject& conversation) {
        const QString groupID = conversation.value(QLatin1String("groupID")).toString();
        if (groupID.isEmpty()) return;
        // The lookup also returns dismissed groups, which groupFor would refuse, so their
        // conversations keep a name and avatar. With no record, the conversation is left as it
        // was.
        if (const auto g = GroupStore(core).find(groupID)) {
            conversation.insert(QStringLiteral("showName"), g->name.isEmpty() ? g->groupID : g->name);
            conversation.insert(QStringLiteral("faceUrl"), g->faceUrl);
        }
    });
    return true;
}

}  // namespace velora::devserver
