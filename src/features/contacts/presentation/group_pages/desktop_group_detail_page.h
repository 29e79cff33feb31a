#pragma once

#include "features/contacts/presentation/group_pages/group_detail_rules.h"
#include "platform/async/coalesced_call.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QCoroTask>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QPushButton;
class QVBoxLayout;

namespace velora {

class ProviderContainer;
class Spinner;
struct Group;

// One group in the chat window's side panel: the member strip with the
// invite and remove entries, the group's avatar, name, ID and notice, my
// name card, the chat history, the mute and pin switches, and leaving or
// handing over the group.
class DesktopGroupDetailPage : public QWidget {
    Q_OBJECT
public:
    // `groupID` is the bare id (without "group_").
    DesktopGroupDetailPage(ProviderContainer* container, QString groupID, QWidget* parent = nullptr);

    const QString& groupID() const { return groupID_; }
    bool isEditingName() const { return editingName_; }
    QLineEdit* nameEdit() const { return nameEdit_; }
    // Which body shows: "loading", "error", "missing" or "content".
    QString body() const { return bodyKind_; }
    // A change of the group or its members is still to be drawn.
    bool isRedrawPending() const { return redraw_.isPending(); }
    bool isManager() const;
    // Replaces how the group's chat history opens (conversation id, group name);
    // by default the history dialog.
    void setChatHistoryOpener(std::function<void(const QString&, const QString&)> open) {
        openChatHistory_ = std::move(open);
    }

protected:
    void mousePressEvent(QMouseEvent* event) override;

    // The pieces a layout of its own replaces.
    // What a user who is not in the group sees under the info card.
    virtual QWidget* buildNonMember(QWidget* parent);
    // The notice entry at the foot of the info card.
    virtual void addNoticeSection(QWidget* card, QVBoxLayout* layout, const Group& group, bool manager);
    // Rows above "我的群昵称" in the own-settings card.
    virtual void addLeadingSettingsRows(QWidget*, QVBoxLayout*) {}
    // Switches below "置顶会话".
    virtual void addExtraSwitches(QWidget*, QVBoxLayout*) {}
    virtual void openManagePage();
    virtual void openChatHistory();
    virtual void confirmQuitGroup();
    // Runs after every redraw of the body.
    virtual void rebuilt() {}

    // Redraws the body. A body that may be in use (a click inside it started
    // the redraw) leaves the page at once and is deleted later.
    void rebuild(bool oldBodyMayBeInUse = true);
    void goToConversationList();
    bool isMember() const;

    QPointer<ProviderContainer> container_;
    // A spinner that only the upload's end closes stands over a new avatar.
    bool avatarProgress_ = false;

private:
    QWidget* buildContent(const Group& group);
    QWidget* buildInfoCard(QWidget* parent, const Group& group, bool manager);
    QWidget* buildNameRow(QWidget* parent, const Group& group, bool manager);
    QWidget* buildActionCard(QWidget* parent, const Group& group);

    QCoro::Task<> openMembersPage(bool showRemoveMode);
    QCoro::Task<> showSelectFriendsBottomSheet();
    void startEditingGroupName();
    void endEditingGroupName();
    QCoro::Task<> saveGroupName();
    QCoro::Task<> changeGroupAvatar();
    void openNotificationDialog();
    QCoro::Task<> quitGroup(class GroupQuitDialog* dialog);
    QCoro::Task<> disbandGroup();

    QString groupID_;
    bool editingName_ = false;
    bool savingName_ = false;
    QString bodyKind_;
    std::function<void(const QString&, const QString&)> openChatHistory_;

    QVBoxLayout* bodyLayout_ = nullptr;
    QWidget* body_ = nullptr;
    QLineEdit* nameEdit_ = nullptr;
    // The group's and its members' changes redraw the body at once, and
    // during a storm of them at most every kRedrawSpacing.
    static constexpr std::chrono::milliseconds kRedrawSpacing{250};
    CoalescedCall redraw_{this, [this] { rebuild(/*oldBodyMayBeInUse=*/false); }, kRedrawSpacing};
};

// "退出群聊 <name> ？" with the "保留聊天记录" box (unticked: the conversation
// is deleted) and a spinner on "退出" while the quit runs. A click outside
// closes it at any time.
class GroupQuitDialog : public WindowCard {
    Q_OBJECT
public:
    GroupQuitDialog(QWidget* context, const QString& groupName);
    static GroupQuitDialog* openDialog(QWidget* context) { return openIn<GroupQuitDialog>(context); }

    bool deletesConversation() const { return deleteConversation_; }
    bool isQuitting() const { return quitting_; }
    void setQuitting(bool quitting);
    QPushButton* keepBox() const { return keep_; }
    QPushButton* cancelButton() const { return cancel_; }
    QPushButton* quitButton() const { return quit_; }

Q_SIGNALS:
    void quitRequested();

private:
    void redrawBox();

    bool deleteConversation_ = true;
    bool quitting_ = false;
    QPushButton* keep_ = nullptr;
    QLabel* mark_ = nullptr;
    QPushButton* cancel_ = nullptr;
    QPushButton* quit_ = nullptr;
    Spinner* spinner_ = nullptr;
};

}  // namespace velora
