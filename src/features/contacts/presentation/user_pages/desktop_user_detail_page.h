#pragma once

#include "domain/contacts/contact.h"
#include "features/contacts/presentation/user_pages/user_detail_rows.h"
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
class DesktopUserDetailPage : public QWidget {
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
    ~DesktopUserDetailPage() override;

    const Params& params() const { return params_; }
    const UserDetailRows& rows() const { return rows_; }
    bool isEditingRemark() const { return editingRemark_; }
    bool isSavingRemark() const { return savingRemark_; }
    QLineEdit* remarkEdit() const { return remarkEdit_; }
    // The location of the common groups with the user.
    static QString commonGroupsLocation(const QString& userId, const QString& userName);
    // The group id without its "group_" prefix.
    static QString bareGroupId(const QString& groupId);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuild();
    QWidget* buildDetail(const Contact& user);
    QWidget* buildRemarkRow(const Contact& user);
    QPushButton* arrowRow(const QString& name, const QString& title);
    QWidget* switchRow(const QString& name, const QString& title, bool on, std::function<void()> onToggle);

    void startEditingRemark();
    QCoro::Task<> saveRemark(bool shouldUnfocus = true);
    void showFullRemarkDialog();
    void openCommonGroups();
    void openChatHistory();
    QCoro::Task<> togglePin();
    QCoro::Task<> readPinned();
    void confirmDeleteFriend();
    void addFriend();
    QCoro::Task<> openChat();
    QCoro::Task<> startCall(bool video);
    void showComplaintDialog();
    void goBack();

    std::optional<Contact> user() const;
    bool isMe() const;
    QString conversationId() const { return QStringLiteral("c2c_") + params_.userId; }

    QPointer<ProviderContainer> container_;
    Params params_;
    QString bareGroupId_;
    UserDetailRows rows_;
    bool editingRemark_ = false;
    bool savingRemark_ = false;
    bool pinned_ = false;
    Generation pinReads_;

    QPushButton* back_ = nullptr;
    QPushButton* report_ = nullptr;
    QVBoxLayout* bodyLayout_ = nullptr;
    QWidget* body_ = nullptr;
    QLineEdit* remarkEdit_ = nullptr;
    QString remarkPrefill_;  // what the remark field was opened with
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
