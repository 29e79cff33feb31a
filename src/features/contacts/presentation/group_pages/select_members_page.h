#pragma once

#include "domain/contacts/contact.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QListView;
class QPushButton;
class QStackedWidget;

namespace velora {

class ContactsNotifier;
class CreateGroupNotifier;
class LetteredFriendsModel;
class ProviderContainer;
class SelectionMark;

// Picks friends for a new group and creates it, then opens the group's chat.
// Shown in the conversation list's group-creation dialog and as the page
// "/select_members". The friend-list keyword it writes is cleared when the
// page opens and when it goes.
class SelectMembersPage : public QWidget {
    Q_OBJECT
public:
    struct Params {
        std::function<void()> close;                        // closes the page or its dialog
        std::function<void(const QString& conversationID)> openChat;  // after closing
    };

    SelectMembersPage(ProviderContainer& container, Params params, QWidget* parent = nullptr);
    ~SelectMembersPage() override;

    QLineEdit* searchEdit() const { return search_; }
    QListView* listView() const { return list_; }
    LetteredFriendsModel* model() const { return model_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* selectAllButton() const { return selectAll_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* addButton() const { return add_; }
    QWidget* creatingBand() const { return band_; }
    // What shows in place of the list: the list itself, the first load's
    // spinner or the "暂无好友" text.
    QWidget* shownBody() const;
    bool isAllSelected() const;
    // The friends offered: the filtered friend list without the signed-in user.
    const QList<Contact>& listed() const { return listed_; }

    // Starts the creation (the "添加" button).
    QCoro::Task<> create();

private:
    void refresh();
    void toggle(const Contact& contact);
    void toggleAll();

    QPointer<ProviderContainer> container_;
    Params params_;
    QPointer<ContactsNotifier> contacts_;
    QPointer<CreateGroupNotifier> creator_;
    QString myID_;
    QList<Contact> listed_;
    QSet<QString> selected_;

    QPushButton* back_ = nullptr;
    QLineEdit* search_ = nullptr;
    QStackedWidget* bodies_ = nullptr;
    QListView* list_ = nullptr;
    QWidget* loading_ = nullptr;
    QLabel* empty_ = nullptr;
    LetteredFriendsModel* model_ = nullptr;
    QPushButton* selectAll_ = nullptr;
    SelectionMark* selectAllMark_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* add_ = nullptr;
    QWidget* band_ = nullptr;
};

// Fills the group-creation dialog of the conversation list and the chat page's
// group panel.
void installGroupPages();

}  // namespace velora
