#pragma once

#include <QJsonObject>
#include <QList>
#include <QString>
#include <QStringList>

#include <optional>

namespace velora::devserver {

class ChatCore;

// A group as the service keeps it. A dismissed group keeps its row (its id
// stays taken) but has no members any more.
struct GroupRecord {
    QString groupID;
    QString groupType;
    QString name;
    QString faceUrl;
    QString introduction;
    QString notification;
    QString owner;
    qint64 createTime = 0;  // seconds
    QString addOpt;
    bool allMuted = false;
    QJsonObject customInfo;  // text → text ("pinned_message", "stranger_info")
    bool dismissed = false;
};

// One member of a group. joinSeq is the newest sequence of the group's
// thread before the member joined: history starts after it.
struct MemberRecord {
    QString groupID;
    QString userID;
    int role = 200;  // SDK_GROUP_MEMBER_ROLE_*
    qint64 joinTime = 0;
    qint64 joinSeq = 0;
    QString nameCard;
    qint64 muteUntil = 0;    // seconds; 0 = never muted or mute lifted
    QJsonObject customInfo;  // text → text ("whitelist")

    bool whitelisted() const;
};

// Groups, their members and who used to be a member.
class GroupStore {
public:
    explicit GroupStore(ChatCore& core) : core_(core) {}
    static bool createTables(ChatCore& core);

    static constexpr int kMaxMembers = 2000;
    static constexpr int kMaxAdmins = 10;

    std::optional<GroupRecord> find(const QString& groupID) const;
    bool insertGroup(const GroupRecord& group);
    bool saveGroup(const GroupRecord& group);
    // Marks the group dismissed and ends every membership.
    bool dismiss(const QString& groupID);

    std::optional<MemberRecord> member(const QString& groupID, const QString& userID) const;
    QList<MemberRecord> members(const QString& groupID) const;
    QStringList memberIDs(const QString& groupID) const;
    int memberCount(const QString& groupID) const;
    // Administrators: role 300 without the whitelist mark.
    int adminCount(const QString& groupID) const;
    // Adds or updates a member; a returning member is no longer a former one.
    bool saveMember(const MemberRecord& member);
    // Ends a membership; the user becomes a former member.
    bool removeMember(const QString& groupID, const QString& userID);
    bool wasMember(const QString& groupID, const QString& userID) const;
    // The groups the user is a member of (not dismissed), oldest join first.
    QStringList joinedGroups(const QString& userID) const;

    // One page of members in join order; `cursor` is "0" or "" for the first
    // page, nextCursor "0" after the last one. Nothing for a bad cursor.
    struct MemberPage {
        QList<MemberRecord> rows;
        QString nextCursor;
    };
    std::optional<MemberPage> memberPage(const QString& groupID, const QString& cursor, int count) const;

    // ---- records of the SDK ----
    // The group info record as `viewer` sees it (role, receive option).
    QJsonObject groupJson(const GroupRecord& group, const QString& viewer) const;
    // The member full info record.
    QJsonObject memberJson(const MemberRecord& member) const;
    // The short member record of tips and group events; the name card is
    // the user's in this group, if any.
    QJsonObject memberInfoJson(const QString& groupID, const QString& userID) const;

private:
    ChatCore& core_;
};

}  // namespace velora::devserver
