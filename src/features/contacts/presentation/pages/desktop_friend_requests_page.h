#pragma once

#include "im/im_managers/contact_application.h"
#include "domain/contacts/contact.h"

#include <QCoroTask>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QScrollArea;
class QStackedWidget;
class QVBoxLayout;

namespace velora {

class BadgeCount;
class ProviderContainer;

// "/friend_requests": every friend application (received and sent) with a
// detail panel for the one clicked, where received ones are accepted (with an
// optional remark) or refused.
class DesktopFriendRequestsPage : public QWidget {
    Q_OBJECT
public:
    enum class Action { None, Accept, Reject };
    static constexpr int kRemarkLimit = 30;
    // The height of an entry's "查看" label.
    static constexpr int kViewLabelHeight = 24;

    explicit DesktopFriendRequestsPage(ProviderContainer* container, QWidget* parent = nullptr);

    // Empties the profile lookups and reloads the list.
    QCoro::Task<> refreshApplications();
    void selectApplication(const ContactApplication& application);
    QCoro::Task<> handleAccept();
    QCoro::Task<> handleReject();

    std::optional<ContactApplication> selected() const { return selected_; }
    Action busyAction() const { return busy_; }
    // The list entries in the state's order, the panel (nullptr while closed).
    QList<QPushButton*> entries() const;
    QWidget* panel() const { return panel_; }
    QLineEdit* remarkEdit() const { return remarkEdit_; }
    BadgeCount* badge() const { return badge_; }

private:
    struct Lookup {
        bool done = false;
        std::optional<Contact> profile;
    };
    const Lookup& lookupFor(const QString& userID);
    QCoro::Task<> runLookup(QString userID, quint64 epoch);
    void rebuildList();
    void rebuildPanel();
    void finishAnswer(const QString& outcome);

    QPointer<ProviderContainer> container_;
    QHash<QString, Lookup> lookups_;
    quint64 lookupEpoch_ = 0;  // moves on whenever the lookups are emptied
    std::optional<ContactApplication> selected_;
    QString remark_;
    Action busy_ = Action::None;

    BadgeCount* badge_ = nullptr;
    QStackedWidget* body_ = nullptr;
    QWidget* listHost_ = nullptr;
    QVBoxLayout* listColumn_ = nullptr;
    QVBoxLayout* panelColumn_ = nullptr;
    QWidget* panel_ = nullptr;
    QLineEdit* remarkEdit_ = nullptr;
    QList<QPair<ContactApplication, QPushButton*>> entries_;
};

}  // namespace velora
