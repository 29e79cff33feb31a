#pragma once

// What the chat page does for the gestures of a message row besides its
// menu: the voice transcript's own actions, the read and unread members of
// an own group message, and the title a merged record's page gets.

#include "domain/chat/chat_message.h"
#include "domain/chat/merger_message.h"
#include "domain/chat/read_member_info.h"
#include "features/chat/presentation/widgets/message_row/message_read_members_panel.h"
#include "domain/contacts/contact.h"
#include "domain/contacts/group_member.h"

#include <QCoroTask>
#include <QHash>
#include <QList>
#include <QPointer>
#include <QString>

#include <memory>
#include <optional>

namespace velora {

class ChatNotifier;

// What the contact list and the group's member list know of one user; an
// empty value counts as unknown.
struct MemberEnrichInfo {
    std::optional<QString> faceUrl;
    std::optional<QString> nameCard;
    std::optional<QString> nickName;
    std::optional<QString> remark;
};
using MemberEnrichMap = QHash<QString, MemberEnrichInfo>;

// Every contact (face, nickname, remark), then every group member, whose
// entry replaces the contact's: the member's nickname and face, or the
// contact's where the member has none, the member's name card and the
// contact's remark.
MemberEnrichMap buildMemberEnrichMap(const QList<Contact>& contacts, const QList<GroupMember>& members);
// The members with every value the map knows put in; the order stays.
QList<ReadMemberInfo> enrichMemberInfo(const QList<ReadMemberInfo>& members, const MemberEnrichMap& map);

// The merged record's title, or "聊天记录" when it has none.
QString mergerRecordTitle(const MergerMessage& record);

// A voice message's transcript that may be sent on: none while it is
// missing, empty or still being recognised.
std::optional<QString> forwardableVoiceText(const ChatMessage& message);

// Stores the message's local data again without its transcript (the played
// mark stays); the row shows no transcript afterwards.
QCoro::Task<> clearVoiceText(QPointer<ChatNotifier> notifier, ChatMessage message);

// The read and unread members of one own group message, page by page. The
// panel's load-more actions keep it alive.
class ReadMembersPaging {
public:
    struct Side {
        QList<ReadMemberInfo> members;
        qint64 nextSeq = 0;
        bool hasMore = false;
    };

    explicit ReadMembersPaging(QString msgID) : msgID_(std::move(msgID)) {}

    // The first read page, then the first unread page; a refused page leaves
    // its side empty and without more.
    static QCoro::Task<> loadFirstPages(std::shared_ptr<ReadMembersPaging> self);
    // The next page of one side, appended as the service gives it. A refused
    // page ends that side's paging and answers `shown` unchanged.
    static QCoro::Task<LoadMoreResult> loadMore(std::shared_ptr<ReadMembersPaging> self, bool read,
                                                QList<ReadMemberInfo> shown);

    Side& side(bool read) { return read ? read_ : unread_; }
    const QString& msgID() const { return msgID_; }

    // The panel's arguments: both sides and the two load-more actions.
    static MessageReadMembersPanel::Args panelArgs(const std::shared_ptr<ReadMembersPaging>& self);

private:
    // One page of a side from its stored sequence, appended; false when refused.
    static QCoro::Task<bool> fetchPage(std::shared_ptr<ReadMembersPaging> self, bool read);

    QString msgID_;
    Side read_;
    Side unread_;
};

}  // namespace velora
