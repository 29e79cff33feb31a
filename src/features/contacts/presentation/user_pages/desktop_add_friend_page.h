#pragma once

#include "domain/contacts/contact.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velora {

class ProviderContainer;

// Finds one user by phone number or user name and sends that user a friend
// application.
class DesktopAddFriendPage : public QWidget {
    Q_OBJECT
public:
    DesktopAddFriendPage(ProviderContainer* container, std::optional<QString> keyword, QWidget* parent = nullptr);

    QLineEdit* searchEdit() const { return edit_; }
    QPushButton* clearButton() const { return clear_; }
    QPushButton* searchButton() const { return search_; }
    // The card that searches the shown keyword, nullptr when not shown.
    QPushButton* searchCard() const { return card_; }
    // The "添加" button of a listed user, nullptr when not shown.
    QPushButton* addButtonFor(const QString& userId) const;

private:
    void refresh();
    void submitSearch(const QString& text);
    void clearSearch();
    QString displayKeyword() const;
    QWidget* buildEntry(const Contact& user);
    QCoro::Task<> checkFriendship(QString userId);
    void openUserDetail(const QString& userId);
    QCoro::Task<> addFriend(Contact user);

    QPointer<ProviderContainer> container_;
    QLineEdit* edit_ = nullptr;
    QPushButton* clear_ = nullptr;
    QPushButton* search_ = nullptr;
    QPushButton* card_ = nullptr;
    QVBoxLayout* content_ = nullptr;
    QWidget* results_ = nullptr;
    // One check per user for the life of the page: none while it runs.
    QHash<QString, std::optional<bool>> isFriend_;
};

}  // namespace velora
