#pragma once

#include "domain/contacts/contact.h"
#include "features/contacts/presentation/user_pages/user_detail_rows.h"
#include "features/contacts/presentation/widgets/contact_detail_body.h"
#include "features/contacts/presentation/widgets/notice_dialog.h"
#include "platform/async/liveness.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velora {

class ProviderContainer;
class ToggleSwitch;

// One user's profile card and what I can do with that user: the remark,
// common groups, mute, pin, deleting or adding the friend, chat and calls,
// and reporting or blocking.
class DesktopUserDetailPage : public ContactDetailBody {
    Q_OBJECT
public:
    struct Params {
        QString userId;
        std::optional<QString> from;          // "conversation" shows the back arrow
        bool showChatButton = true;
        std::optional<QString> groupId;       // "group_<id>" or a bare group id
        std::function<void()> onBeforeOpenChat;  // runs before the page moves to a chat
        bool pushed = false;                  // pushed onto a navigator as an ordinary page
        // Opens the common groups of the user (id, display name); the router's
        // "/common_groups/<id>/<name>" when not given.
        std::function<void(const QString&, const QString&)> openCommonGroups;
        // Closes the page (its route, or the dialog it is shown in).
        std::function<void()> close;
    };

    DesktopUserDetailPage(ProviderContainer* container, Params params, QWidget* parent = nullptr);

    const Params& params() const { return params_; }
    const UserDetailRows& rows() const { return rows_; }
    // The location of the common groups with the user.
    static QString commonGroupsLocation(const QString& userId, const QString& userName);
    // The group id without its "group_" prefix.
    static QString bareGroupId(const QString& groupId);

protected:
    QWidget* buildState(const UserDetailState& state) override;
    QList<bool> shapeInputs() const override;
    void addTrailingParts(QVBoxLayout* column, QWidget* parent) override;
    void openCommonGroups() override;
    void openChatHistory() override;
    void friendAdded() override;
    void friendDeleted(bool conversationDeleted) override;

private:
    // What besides the user decides the rows: the group the page came from
    // bans adding strangers, I manage that group, our chat is listed.
    struct Facts {
        bool ban = false;
        bool admin = false;
        bool chatListed = false;
    };
    Facts facts() const;
    QCoro::Task<> openChat();
    QCoro::Task<> startCall(bool video);
    void showComplaintDialog();
    void goBack();

    Params params_;
    QString bareGroupId_;
    UserDetailRows rows_;

    QPushButton* back_ = nullptr;
    QPushButton* report_ = nullptr;
};

// "投诉": a report form that sends nothing, with the switch that blocks the
// user's private messages (the chat service's blacklist, then the list kept
// on this device).
class ComplaintDialog : public WindowCard {
    Q_OBJECT
public:
    static ComplaintDialog* show(QWidget* context, QString userId);
    static ComplaintDialog* openDialog(QWidget* context) { return openIn<ComplaintDialog>(context); }
    ToggleSwitch* blockSwitch() const { return block_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* submitButton() const { return submit_; }

private:
    ComplaintDialog(QWidget* context, QString userId);
    QCoro::Task<> setBlocked(bool blocked);
    void readBlocked();

    QString userId_;
    ToggleSwitch* block_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* submit_ = nullptr;
};

}  // namespace velora
