#pragma once

#include "domain/contacts/contact.h"
#include "platform/async/liveness.h"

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

// The right-hand panel of a one-to-one chat: the other user's profile and,
// by friendship, the remark, common groups, chat history, clearing the
// history, pin, do-not-disturb and deleting the friend, or adding the user.
class ChatContactSidebar : public QWidget {
    Q_OBJECT
public:
    // Trailing texts of the rows are cut to this width.
    static constexpr int kTrailingWidth = 120;
    static constexpr int kRemarkLimit = 100;

    struct Params {
        QString userID;                 // the other user (the conversation id without "c2c_")
        std::function<void()> onClose;  // the page closes the panel
        // Shows the groups shared with the user (id, display name) inside the
        // panel; completes with the conversation id of the group picked, ""
        // when none was. Without it the row only logs.
        std::function<QCoro::Task<QString>(QString, QString)> openCommonGroups;
        // Shows the history of the conversation (id, group flag, name).
        // Without it the row only logs.
        std::function<void(const QString&, bool, const QString&)> openChatHistory;
    };

    ChatContactSidebar(ProviderContainer* container, Params params, QWidget* parent = nullptr);
    ~ChatContactSidebar() override;

    const QString& userID() const { return params_.userID; }
    QString conversationID() const { return QStringLiteral("c2c_") + params_.userID; }
    bool isEditingRemark() const { return editingRemark_; }
    bool isPinned() const { return pinned_; }
    QLineEdit* remarkEdit() const { return remarkEdit_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void refresh();
    void rebuild();
    QWidget* buildStateView(const QString& name, const QString& text, bool retry);
    QWidget* buildCards(const Contact& user, bool isFriend, bool isMuted);
    QWidget* buildActionCard(const Contact& user);
    QWidget* buildRemarkRow(const Contact& user);
    QPushButton* buildArrowRow(QWidget* parent, const QString& name, const QString& title,
                               const QString& trailingText = {}, QWidget* trailingAction = nullptr);
    QWidget* buildSwitchRow(QWidget* parent, const QString& name, const QString& title, bool on);

    void loadUserInfo();
    void startEditingRemark();
    QCoro::Task<> saveRemark();
    void stopEditingRemark();
    QCoro::Task<> openCommonGroups();
    void openChatHistory();
    QCoro::Task<> confirmClearChatHistory();
    QCoro::Task<> readPinned();
    QCoro::Task<> togglePin();
    QCoro::Task<> toggleMute();
    void addFriend();
    void confirmDeleteFriend();

    std::optional<Contact> user() const;
    bool isSelf() const;

    QPointer<ProviderContainer> container_;
    Params params_;
    bool editingRemark_ = false;
    bool savingRemark_ = false;
    bool pinned_ = false;
    Generation pinReads_;

    QVBoxLayout* bodyLayout_ = nullptr;
    QWidget* body_ = nullptr;
    QLineEdit* remarkEdit_ = nullptr;
};

}  // namespace velora
