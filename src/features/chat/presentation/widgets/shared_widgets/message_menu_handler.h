#pragma once

#include "domain/chat/chat_message.h"
#include "features/chat/presentation/widgets/shared_widgets/message_action_menu.h"

#include <QList>

#include <functional>

namespace velora {

// The base entries of a message's context menu, in their fixed order. The
// chat page adds its own entries to the list it gets back.
class MessageMenuHandler {
public:
    struct Inputs {
        bool canForward = false;
        // A downloaded copy of the message's video exists on disk.
        bool isVideoDownloaded = false;
        ChatMessage message;  // its custom payload parsed
        std::function<void()> onComplaint;
        std::function<void()> onCopy;
        std::function<void()> onDelete;
        std::function<void()> onForward;
        std::function<void()> onQuote;
        std::function<void()> onReEdit;
        // Empty when the message offers no file to save: no "另存为" then.
        std::function<void()> onSaveAs;
        bool canReEdit = false;
    };

    // "转发" (may forward), "引用" (not failed), "复制" (something to copy),
    // "另存为" (a save action), "重新编辑" (may re-edit), "投诉", "删除".
    static QList<MessageActionMenuItem> buildMessageMenuItems(const Inputs& inputs);

    // Whether the message has something "复制" can copy: text or an image, a
    // file URL, a downloaded video, rich-text pieces or a voice transcript
    // (one still being made counts).
    static bool hasCopyableContent(const ChatMessage& message, bool isVideoDownloaded);
};

}  // namespace velora
