#pragma once

#include "domain/contacts/contact.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QCoroTask>
#include <QPointer>

#include <chrono>
#include <functional>

class QPushButton;

namespace velora {

class ProviderContainer;
class SelectionMark;
class Spinner;

// Confirms the deletion of one friend and carries it out: the friend goes
// from the friend list and, unless the chat history is kept, the one-to-one
// conversation goes too. A click outside never closes it; while the deletion
// runs nothing does.
class DeleteFriendDialog : public WindowCard {
    Q_OBJECT
public:
    // How long each step (the friend, then the conversation) is awaited.
    static constexpr std::chrono::milliseconds kStepLimit{8000};

    // Completes when the dialog has closed. `onDeleted` gets true when the
    // conversation was deleted as well.
    static QCoro::Task<> show(QWidget* context, Contact friendContact, std::function<void(bool)> onDeleted = {});
    static DeleteFriendDialog* openDialog(QWidget* context) { return openIn<DeleteFriendDialog>(context); }

    QPushButton* keepHistoryRow() const { return keepRow_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* deleteButton() const { return delete_; }
    bool keepsHistory() const { return !deleteChatHistory_; }
    bool isDeleting() const { return deleting_; }

private:
    DeleteFriendDialog(QWidget* context, ProviderContainer* container, Contact friendContact,
                       std::function<void(bool)> onDeleted);
    QCoro::Task<> doDelete();
    void setDeleting(bool deleting);
    // Drops the conversation from the list and closes it when it is open.
    void removeConversationFromState(const QString& conversationID);

    QPointer<ProviderContainer> container_;
    Contact friend_;
    std::function<void(bool)> onDeleted_;
    QPushButton* keepRow_ = nullptr;
    SelectionMark* keepMark_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* delete_ = nullptr;
    Spinner* spinner_ = nullptr;
    bool deleteChatHistory_ = true;
    bool deleting_ = false;
};

}  // namespace velora
