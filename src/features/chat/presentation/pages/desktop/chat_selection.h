#pragma once

// Forwarding rules of the chat page: which messages may be forwarded, the
// title and lines of a merged chat record, and the texts that report a
// forward; and the toolbar shown instead of the input while selecting.

#include "domain/chat/chat_message.h"

#include <QList>
#include <QString>
#include <QWidget>

#include <functional>

namespace velora {

enum class ForwardMode {
    merged,    // the messages as one chat record per target
    oneByOne,  // each message copied to each target
    single,    // one message from its menu
};

// What a forward came to: targets chosen, of them muted (skipped), messages
// per target and successful sends.
struct ForwardTally {
    int targets = 0;
    int muted = 0;
    int messages = 0;
    int successes = 0;
};

namespace chat_forward {

// The sender's nickname, else the sender id, else "未知".
QString senderName(const ChatMessage& message);
// "A的聊天记录", "A和B的聊天记录" or "A、B等的聊天记录" over the distinct
// sender names in message order.
QString mergerTitle(const QList<ChatMessage>& messages);
// The sender name, ": " and the text or the kind in brackets.
QString messageAbstract(const ChatMessage& message);
// Voice messages and call records cannot be forwarded.
bool isUnforwardable(const ChatMessage& message);
// The toast after a forward. Merged counts are per target (muted ones in the
// denominator), one-by-one counts per message sent (muted targets left out).
QString resultText(ForwardMode mode, const ForwardTally& tally);

}  // namespace chat_forward

// "逐条转发", "合并转发", "删除" and a cancel icon, each a round icon with its
// label below (the cancel icon has none). Every action is enabled whatever
// the selection.
class SelectionToolbar : public QWidget {
    Q_OBJECT
public:
    struct Actions {
        std::function<void()> forwardOneByOne;
        std::function<void()> forwardMerged;
        std::function<void()> deleteSelected;
        std::function<void()> cancel;
    };
    explicit SelectionToolbar(Actions actions, QWidget* parent = nullptr);

    // The action's button by its label ("逐条转发", "合并转发", "删除", "取消").
    QWidget* action(const QString& label) const;

private:
    QWidget* buildActionItem(const QString& icon, const QString& label, std::function<void()> action, bool showLabel);
};

}  // namespace velora
