/*
 * Turns a group tips record into one display sentence. displayText chooses the wording by tip
 * type, and types 2 to 8 open with the operator's name. Member lists pass through memberListText
 * and profile changes through groupChangeText, which looks into the variant value. Names come from
 * shownName, which never returns an empty string, so every name slot is filled.
 */
#include "domain/chat/group_tips_message_data.h"

#include <QStringList>

namespace velora {

namespace {
const QString unknownUser = QStringLiteral("未知用户");

QString memberListText(const QList<GroupTipsMemberInfo>& members, const QString& suffix) {
    if (members.isEmpty()) return unknownUser;
    QStringList names;
    for (const GroupTipsMemberInfo& member : members) names.append(member.shownName());
    return names.join(QStringLiteral("、")) + suffix;
}

QString groupChangeText(const GroupTipsChangeInfo& change) {
    switch (change.type) {
    case 1: return QStringLiteral("修改群名为\"") + change.valueText() + QLatin1Char('"');
    case 3: return QStringLiteral("修改群公告");
    case 4: return QStringLiteral("修改群头像");
    case 5: return QStringLiteral("转让群主");
    case 6:
        if (change.key == QLatin1String("stranger_info")) {
            // get_if yields null when the variant holds another alternative, so only the text "1"
            // reads as switched on.
            const QString* text = std::get_if<QString>(&change.value);
            return text && *text == QLatin1String("1") ? QStringLiteral("开启了禁止陌生人添加好友")
                                                        : QStringLiteral("取消了禁止陌生人添加好友");
        }
        if (change.key == QLatin1String("pinned_message")) return QStringLiteral("修改群置顶消息");
        return QStringLiteral("修改了群资料");
    case 8: {
        const bool* flag = std::get_if<bool>(&change.value);
        // A value that is not a bool reads as switched off.
        return flag && *flag ? QStringLiteral("开启了全员禁言") : QStringLiteral("取消了全员禁言");
    }
    default: return QStringLiteral("修改了群资料");
    }
}
}  // namespace

// An empty nickname or id counts as missing, and nameCard is not consulted.
QString GroupTipsMemberInfo::shownName() const {
    if (nickName && !nickName->isEmpty()) return *nickName;
    if (userID && !userID->isEmpty()) return *userID;
    return unknownUser;
}

QString GroupTipsChangeInfo::valueText() const {
    if (const bool* b = std::get_if<bool>(&value)) return *b ? QStringLiteral("true") : QStringLiteral("false");
    if (const qint64* i = std::get_if<qint64>(&value)) return QString::number(*i);
    if (const QString* s = std::get_if<QString>(&value)) return *s;
    return QString();
}

QString GroupTipsMessageData::displayText() const {
    const QString op = opMember.shownName();
    switch (type) {
    case 1: return memberListText(memberList, QString());
    case 2: return op + QStringLiteral(" 邀请 ") + memberListText(memberList, QStringLiteral(" 加入了群聊"));
    case 3: return op + QStringLiteral(" 退出了群聊");
    case 4: return op + QStringLiteral(" 将 ") + memberListText(memberList, QStringLiteral(" 移出了群聊"));
    case 5: return op + QStringLiteral(" 将 ") + memberListText(memberList, QStringLiteral(" 设为管理员/白名单"));
    case 6:
        return op + QStringLiteral(" 取消 ") + memberListText(memberList, QStringLiteral(" 的管理员/白名单身份"));
    case 7: {
        if (groupChanges.isEmpty()) return op + QStringLiteral(" 修改了群资料");
        QStringList texts;
        for (const GroupTipsChangeInfo& change : groupChanges) texts.append(groupChangeText(change));
        // A rename to X plus a new avatar by A reads: A 修改群名为"X"，修改群头像.
        return op + QLatin1Char(' ') + texts.join(QStringLiteral("，"));
    }
    case 8: {
        if (memberChanges.isEmpty()) return op + QStringLiteral(" 修改了成员信息");
        QStringList entries;
        for (const GroupTipsMemberChangeInfo& change : memberChanges) {
            QString name = unknownUser;
            for (const GroupTipsMemberInfo& member : memberList) {
                // A change carries just an id, so the name is looked up in memberList; the first
                // match wins and unknownUser stays if none is found. Both ids are optional, and
                // two absent ones compare equal.
                if (member.userID == change.userID) {
                    name = member.shownName();
                    break;
                }
            }
            // One second or more is a mute; zero or less reads as its end.
            if (change.muteTime >= 1) {
                entries.append(QStringLiteral("禁言了") + name);
            } else {
                entries.append(QStringLiteral("取消") + name + QStringLiteral("的禁言"));
            }
        }
        // With operator A, B at 600 and C at 0, the result is A禁言了B，取消C的禁言.
        return op + entries.join(QStringLiteral("，"));
    }
    default: return QStringLiteral("群消息提示");
    }
}

}  // namespace velora
