#pragma once

#include "im/im_managers/contact_application.h"
#include "domain/contacts/contact.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velora {

class ProviderContainer;

// The narrow layout's page of one friend application. A successful answer
// closes it and shows its outcome as a toast over the page below (the router's
// pop carries no result to show it otherwise).
class FriendRequestDetailPage : public QWidget {
    Q_OBJECT
public:
    enum class Action { None, Accept, Reject };
    static constexpr int kRemarkLimit = 20;

    FriendRequestDetailPage(ProviderContainer* container, ContactApplication application, QWidget* parent = nullptr);

    QCoro::Task<> handleAccept();
    QCoro::Task<> handleReject();

    Action busyAction() const { return busy_; }
    bool profileLoaded() const { return profileLoaded_; }
    QLineEdit* remarkEdit() const { return remarkEdit_; }

private:
    QCoro::Task<> lookUpProfile();
    void rebuild();
    void close(const QString& outcome);

    QPointer<ProviderContainer> container_;
    ContactApplication application_;
    std::optional<Contact> profile_;
    bool profileLoaded_ = false;
    QString remark_;
    Action busy_ = Action::None;
    QWidget* body_ = nullptr;
    QVBoxLayout* bodyHost_ = nullptr;
    QLineEdit* remarkEdit_ = nullptr;
};

}  // namespace velora
