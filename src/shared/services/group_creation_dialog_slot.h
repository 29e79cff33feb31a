#pragma once

#include <QString>
#include <QWidget>

#include <functional>

namespace velora {

class ProviderContainer;

// The content of the group-creation dialog: the member selection page, given
// the window's container, the dialog's close action and the opening of a chat
// in the content pane. Until a feature fills it, "发起群聊" only logs.
struct GroupCreationDialogSlot {
    std::function<QWidget*(ProviderContainer& container, std::function<void()> close,
                           std::function<void(const QString& conversationID)> openChat)>
        content;
    static GroupCreationDialogSlot& registered();
};

}  // namespace velora
