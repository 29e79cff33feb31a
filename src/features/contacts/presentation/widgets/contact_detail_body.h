#pragma once

#include "domain/contacts/contact.h"
#include "platform/async/liveness.h"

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
struct UserDetailState;

// What the user detail page and the contact sidebar of a one-to-one chat
// both show of one user: the profile head and the rows of what I can do with
// that user (the remark, common groups, chat history, mute, pin, deleting or
// adding the friend), rebuilt whenever the user's holder changes except while
// the remark is being edited. The two differ in their look and in the rows
// they ask for; each handles what its rows lead to and adds its own parts.
class ContactDetailBody : public QWidget {
    Q_OBJECT
public:
    // How the body looks where it is shown.
    struct Look {
        QString prefix;  // object names begin with it: prefix + "Scroll", "RemarkRow", "Pin" …
        // The rows grouped on white cards over grey, each row with its arrow
        // and its trailing text (the sidebar); else one white column of rows
        // between dividers (the page).
        bool cards = false;
        int rowHeight = 48;
        int trailingWidth = 120;  // trailing texts of the card rows are cut to it
        // A remark that could not be stored stays in its field (else the
        // field closes either way).
        bool keepRemarkOnFailure = false;
        // A pin that could not be changed says so; the switch then shows the
        // flag read back by rebuilding the body (else the switch is set in place).
        bool reportPinFailure = false;
        bool pinBeforeMute = false;
    };

    // The rows of one build, top to bottom.
    struct Rows {
        QString number;             // the public number the head shows
        bool friendRows = false;    // common groups and chat history
        bool remark = false;
        bool clearHistory = false;  // "清除聊天记录"
        bool mute = false;
        bool pin = false;
        bool deleteFriend = false;
        bool add = false;           // "添加到通讯录"
    };

    ~ContactDetailBody() override;

    bool isEditingRemark() const { return editingRemark_; }
    bool isSavingRemark() const { return savingRemark_; }
    bool isPinned() const { return pinned_; }
    QLineEdit* remarkEdit() const { return remarkEdit_; }
    // The one-to-one conversation with the user.
    QString conversationID() const { return QStringLiteral("c2c_") + userID_; }

protected:
    ContactDetailBody(ProviderContainer* container, QString userID, Look look, QWidget* parent);

    // The view of the user's state: a spinner, an error, "用户不存在", or
    // the body of a user (built with `buildBody`).
    virtual QWidget* buildState(const UserDetailState& state) = 0;
    // Parts under the rows (the page's ban hint and chat buttons).
    virtual void addTrailingParts(QVBoxLayout* column, QWidget* parent);
    // What the rows lead to.
    virtual void openCommonGroups() = 0;
    virtual void openChatHistory() = 0;
    virtual void clearChatHistory() {}
    virtual void friendAdded() = 0;
    virtual void friendDeleted(bool conversationDeleted) = 0;

    // `layout` holds the body; the subclass builds it before the first rebuild.
    void setBodyLayout(QVBoxLayout* layout) { bodyLayout_ = layout; }
    void refresh();
    void rebuild();
    QWidget* buildBody(const Contact& user, const Rows& rows);

    std::optional<Contact> user() const;
    bool isSelf() const;
    void loadUserInfo();
    QCoro::Task<> readPinned();

    QPointer<ProviderContainer> container_;

private:
    void addFriendRows(QVBoxLayout* column, QWidget* parent, const Contact& user, const Rows& rows);
    void addSwitchRows(QVBoxLayout* column, QWidget* parent, const Rows& rows);
    QPushButton* arrowRow(QWidget* parent, const QString& name, const QString& title,
                          const QString& trailingText = {}, QWidget* trailingAction = nullptr);
    QWidget* switchRow(QWidget* parent, const QString& name, const QString& title, bool on, bool pin);
    QWidget* remarkRow(const Contact& user);
    QPushButton* deleteButton(QWidget* parent);
    QPushButton* addButton(QWidget* parent);

    bool eventFilter(QObject* watched, QEvent* event) override;
    void startEditingRemark();
    QCoro::Task<> saveRemark(bool shouldUnfocus);
    void showFullRemark();
    QCoro::Task<> togglePin();
    QCoro::Task<> toggleMute();
    void addFriend();
    void confirmDeleteFriend();

    QString userID_;
    Look look_;
    bool editingRemark_ = false;
    bool savingRemark_ = false;
    bool pinned_ = false;
    Generation pinReads_;

    QVBoxLayout* bodyLayout_ = nullptr;
    QWidget* body_ = nullptr;
    QLineEdit* remarkEdit_ = nullptr;
    QString remarkPrefill_;  // what the remark field was opened with
};

}  // namespace velora
