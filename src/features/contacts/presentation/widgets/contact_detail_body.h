#pragma once

#include "domain/contacts/contact.h"
#include "features/contacts/presentation/providers/user_detail_provider.h"
#include "platform/async/liveness.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velora {

class ProviderContainer;
class ToggleSwitch;

// What the user detail page and the contact sidebar of a one-to-one chat
// both show of one user: the profile head and the rows of what I can do with
// that user (the remark, common groups, chat history, mute, pin, deleting or
// adding the friend). The body holds still: it is rebuilt only when what it
// shows changes (never while the remark is being edited), keeping its scroll
// position; the mute and pin switches follow their flags in place, the pin
// one also when the chat is pinned elsewhere (the conversation list). The
// two differ in their look and in the rows they ask for; each handles what
// its rows lead to and adds its own parts.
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
        // A pin that could not be changed says so (else only the switch,
        // showing the flag read back, tells).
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
    // What besides the user's state decides what `buildState` shows; the
    // body is rebuilt when it or the state changes.
    virtual QList<bool> shapeInputs() const { return {isSelf()}; }
    // What the rows lead to.
    virtual void openCommonGroups() = 0;
    virtual void openChatHistory() = 0;
    virtual void clearChatHistory() {}
    virtual void friendAdded() = 0;
    virtual void friendDeleted(bool conversationDeleted) = 0;

    // `layout` holds the body; the subclass builds it before the first rebuild.
    void setBodyLayout(QVBoxLayout* layout) { bodyLayout_ = layout; }
    // Rebuilds the body when what it shows changed, else sets its switches.
    void refresh();
    // Builds the body again, at the scroll position it had.
    void rebuild();
    QWidget* buildBody(const Contact& user, const Rows& rows);

    std::optional<Contact> user() const;
    bool isSelf() const;
    void loadUserInfo();
    QCoro::Task<> readPinned();

    QPointer<ProviderContainer> container_;

private:
    // What one build of the body was made from: the user's state without
    // the mute flag (its switch is set in place) and the shape inputs.
    struct Shape {
        UserDetailState state;
        QList<bool> inputs;
        bool operator==(const Shape&) const = default;
    };
    Shape currentShape() const;
    // The switches set to the mute and pin flags.
    void showSwitches();
    // The pin flag of the listed conversation, when the list holds it.
    void followListedPin();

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
    std::optional<Shape> builtShape_;
    QPointer<ToggleSwitch> pinSwitch_;
    QPointer<ToggleSwitch> muteSwitch_;
    QLineEdit* remarkEdit_ = nullptr;
    QString remarkPrefill_;  // what the remark field was opened with
};

}  // namespace velora
