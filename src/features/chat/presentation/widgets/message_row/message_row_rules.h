#pragma once

// The rules of a message row, kept apart from the view so that each can be
// checked on its own: which form a message takes, the bubble's look by kind,
// the names, the quote line, the read state and the failure tips.

#include "domain/chat/chat_message.h"
#include "domain/contacts/group_member.h"

#include <QColor>
#include <QList>
#include <QMargins>
#include <QString>

#include <optional>

namespace velora {

enum class RowForm { Revoked, GroupTips, Full };
RowForm chooseRowForm(const ChatMessage& message);

// How long after sending an own revoked message may still be edited again.
inline constexpr qint64 kReeditWindowSecs = 120;
bool reeditAllowed(const ChatMessage& message, bool ownSide, qint64 nowSecs);

// Whether a new record of a message (a read receipt, a status change, a
// local-data write) draws the same bubble content as the record before, so
// that the row keeps its content widget with what it holds (a text selection,
// a voice download, a file card's download). Text and voice content never
// show the sending state; the voice takes the new record itself.
bool keepsContent(const ChatMessage& before, const ChatMessage& after);

bool isGroupConversation(const QString& conversationID);

// The custom payload: the value under "custom_elem_data" (decoded when it is
// JSON text) or else the map itself; file and video by its "type".
bool isCustomFileMessage(const ChatMessage& message);
bool isCustomVideoMessage(const ChatMessage& message);

enum class RetryKind { Native, Video, File };
// Which resend a failed own message takes; none when it cannot be retried.
std::optional<RetryKind> retryKindFor(const ChatMessage& message);

QMargins bubblePadding(const ChatMessage& message);
// No coloured background behind images and file cards.
bool bubbleHasBackground(const ChatMessage& message);
// Text-like messages open their menu from raw presses of the secondary button.
bool menuUsesGestureRecognizer(const ChatMessage& message);
bool menuEnabled(const ChatMessage& message);

inline constexpr qsizetype kQuoteCut = 20;
QString quotePreviewText(const QuoteMessage& quote);

QString senderDisplayName(const ChatMessage& message, const std::optional<QList<GroupMember>>& members);
bool showsSenderName(const ChatMessage& message, bool ownSide, bool hideAvatar);

double avatarSize(double textScale);
bool avatarShowsChatButton(const ChatMessage& message, bool avatarOpensProfile);
bool avatarTakesSecondaryAction(const ChatMessage& message, bool ownSide, bool avatarOpensProfile, bool actionGiven);

bool showsMessageMeta(const ChatMessage& message, bool ownSide, bool hideAvatar, bool hideReadState);
// "已读N人" in a group; empty in a one-to-one chat, which shows a check mark.
QString readStatusText(const ChatMessage& message);

struct FailureTips {
    QString text;
    bool addFriendLink = false;
};
bool showsFailureTips(const ChatMessage& message);
FailureTips failureTipsFor(int code);

}  // namespace velora
