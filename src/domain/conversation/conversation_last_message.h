#pragma once

#include <QString>

namespace velora {

struct SdkMessage;

// The one-line preview of a conversation's last message.
struct ConversationLastMessage {
    QString title;

    bool operator==(const ConversationLastMessage&) const = default;

    // conversationType is the SDK's: 1 one-to-one, 2 group.
    static ConversationLastMessage fromSdkMessage(const SdkMessage& message, int conversationType);
    // The friend remark, else the name card, else the nickname, else "未知用户".
    static QString getDisplayName(const SdkMessage& message);
};

}  // namespace velora
