/*
 * Turns history state, messages and conversation ids into the wording and yes-or-no decisions of
 * the history pages, keeping no changing state and leaving sender names and chat addresses to the
 * chat's shared helpers.
 */
#include "features/chat/presentation/chat_history/pages/chat_history_texts.h"

#include "features/chat/presentation/widgets/message_row/message_row_rules.h"
#include "shared/services/page_locations.h"

#include <QDateTime>

#include <cstdlib>

namespace velora {

namespace ChatHistoryTexts {

namespace {
const QString kGroupPrefix = QStringLiteral("group_");
}  // namespace

// The filter decides first, and the keyword counts only under `all`: an empty file list reads the
// same with or without a keyword.
QString emptyText(const ChatHistoryState& state) {
    switch (state.filterType) {
    case FilterType::member:
        return state.selectedMemberID && !state.selectedMemberID->isEmpty() ? QStringLiteral("暂无该成员的消息")
                                                                             : QStringLiteral("请选择要查看的群成员");
    case FilterType::file:
        return QStringLiteral("暂无文件消息");
    case FilterType::image:
        return QStringLiteral("暂无图片消息");
    case FilterType::video:
        return QStringLiteral("暂无视频消息");
    case FilterType::all:
        break;
    }
    return state.searchKeyword.isEmpty() ? QStringLiteral("请输入关键词搜索聊天记录")
                                         : QStringLiteral("未找到匹配的消息");
}

QString rowTime(qint64 seconds) {
    // Without this test a zero timestamp would print as the local date of the Unix epoch.
    if (seconds == 0) return QString();
    const QDateTime at = QDateTime::fromSecsSinceEpoch(seconds).toLocalTime();
    return QStringLiteral("%1年%2月%3日 %4")
        .arg(at.date().year())
        .arg(at.date().month())
        .arg(at.date().day())
        .arg(at.toString(QStringLiteral("HH:mm")));
}

QString senderName(const ChatMessage& message, const std::optional<QList<GroupMember>>& members) {
    return senderDisplayName(message, members);
}

bool showsTimeHeader(const QList<ChatMessage>& messages, qsizetype index) {
    if (index <= 0) return true;
    if (index >= messages.size()) return false;
    // The absolute gap lets the list run in either time order: 1300 followed by 1000 differs by
    // 300 and gets a header, 1300 followed by 1001 differs by 299 and gets none.
    return std::llabs(messages.at(index).timestamp() - messages.at(index - 1).timestamp()) >= kTimeHeaderGapSecs;
}

std::optional<QString> groupIdOf(const QString& conversationID) {
    if (!conversationID.startsWith(kGroupPrefix)) return std::nullopt;
    // "group_42" yields "42"; a bare "group_" yields an empty id, which still counts as a group.
    return conversationID.mid(kGroupPrefix.size());
}

QString chatAddress(const QString& conversationID, const QString& messageId, const QString& keyword) {
    return chatLocation(conversationID, messageId,
                        keyword.isEmpty() ? std::nullopt : std::optional<QString>(keyword));
}

}  // namespace ChatHistoryTexts

}  // namespace velora
