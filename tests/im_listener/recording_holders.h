/*
 * Turns calls into short text entries such as "loadGroups(true)", so a test can compare one
 * QStringList with the sequence it expects. The test owns that list and gives its address to the
 * fakes' constructors; they keep the raw pointer, so the list has to outlive them. Queries leave
 * no entry and answer from public fields that a test sets before it runs the code under test.
 * Methods that return a task record their step and finish without suspending. Notifications are
 * the exception: they are collected in RecordingUi::shown instead of the log.
 */
#pragma once

// Recording stand-ins for the state holders, the sign-in side and the window
// around the IM core. Every call is written to one shared log, in call order.

#include "im/im_listener/im_auth_gateway.h"
#include "im/im_listener/im_state_holders.h"
#include "im/im_listener/im_ui_ports.h"
#include "platform/state/provider_container.h"
#include "app/lock/lock_provider.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QWidget>

#include <memory>
#include <optional>
#include <ostream>

// Readable QString values in failure messages.
inline void PrintTo(const QString& s, std::ostream* os) { *os << '"' << s.toStdString() << '"'; }

namespace velora::test {

// Gives the entries words rather than digits, so an expected string reads like the call:
// loadMembers(g1,true).
inline QString flag(bool v) { return v ? QStringLiteral("true") : QStringLiteral("false"); }

// QCoro tasks start eagerly, so the entry is in the log as soon as the method is called, even
// before the returned task is awaited. The step is taken by value so that the coroutine frame owns
// its text instead of referring to a caller's temporary.
inline QCoro::Task<> recordStep(QStringList* log, QString step) {
    log->append(step);
    co_return;
}

// One object serves three interfaces, so a test can set the open conversation, the loaded messages
// and the joined groups in one place.
class RecordingHolders final : public ImConversationList, public ImChatStates, public ImGroupList {
public:
    explicit RecordingHolders(QStringList* log) : log_(log) {}

    // ---- conversation list ----
    QCoro::Task<> loadConversations(bool force) override {
        return recordStep(log_, QStringLiteral("loadConversations(%1)").arg(flag(force)));
    }
    // Writes one entry per call, not per conversation, with the IDs in list order: c2c_a and c2c_b
    // give "addConversations(c2c_a,c2c_b)". An empty list still leaves "addConversations()", so
    // the call itself stays visible.
    void addConversations(const QList<SdkConversation>& list) override {
        QStringList ids;
        for (const auto& c : list) ids << c.conversationID;
        log_->append(QStringLiteral("addConversations(%1)").arg(ids.join(QLatin1Char(','))));
    }
    void updateUnreadCount() override { log_->append(QStringLiteral("updateUnreadCount")); }
    void markLocalAt(const QString& id) override { log_->append(QStringLiteral("markLocalAt(%1)").arg(id)); }
    // Passing both strings to a single arg() call fills %1 and %2 in one pass, so a user ID that
    // itself contains "%2" is not expanded. Chained calls would lose that.
    void updateUserRemark(const QString& userID, const QString& remark) override {
        log_->append(QStringLiteral("updateUserRemark(%1,%2)").arg(userID, remark));
    }

    // ---- chat states ----
    QString currentConversationID() const override { return openConversation; }
    // The entry holds only the msgID; the whole message goes into added, where a test can check
    // its other fields. There is no duplicate check: the same message passed twice is logged and
    // kept twice, and the result is true both times.
    bool addMessage(const QString& id, const SdkMessage& message, bool isMarkAsRead) override {
        log_->append(QStringLiteral("addMessage(%1,%2,markRead=%3)").arg(id, message.msgID, flag(isMarkAsRead)));
        added << message;
        return true;
    }
    // A message without text leaves the second place empty, as in "addParsedMessage(c1,)". Unlike
    // addMessage, nothing but the entry is kept.
    bool addParsedMessage(const QString& id, const ChatMessage& message) override {
        log_->append(QStringLiteral("addParsedMessage(%1,%2)").arg(id, message.text().value_or(QString())));
        return true;
    }
    QCoro::Task<> syncNewMessages(const QString& id) override {
        return recordStep(log_, QStringLiteral("syncNewMessages(%1)").arg(id));
    }
    void linkLost(const QString& id) override { log_->append(QStringLiteral("linkLost(%1)").arg(id)); }
    // Ignores the conversation, so one ID list answers for all conversations. The list starts
    // empty, which makes the answer false until a test fills it.
    bool followsMessage(const QString&, const QString& msgID) const override { return loadedMessageIds.contains(msgID); }
    // Hands the message back unchanged. A test can see that the call was made and in which order,
    // but the status that follows is the one that came in.
    ChatMessage fixPlaceholderMessageStatus(const QString& id, const ChatMessage& message) override {
        log_->append(QStringLiteral("fixPlaceholderMessageStatus(%1,%2)").arg(id, message.msgId()));
        return message;
    }
    void clearUploadProgress(const QString& id, const QString& msgID) override {
        log_->append(QStringLiteral("clearUploadProgress(%1,%2)").arg(id, msgID));
    }
    // Only the parts of the update that are set reach the entry: status 2 with revoker bob gives
    // "status=2,revoker=bob" in the third place, and an update with nothing set leaves that place
    // empty.
    void updateMessageStatus(const QString& id, const QString& msgID, const ImMessageStatusUpdate& u) override {
        QString what;
        if (u.status) what += QStringLiteral("status=%1").arg(*u.status);
        if (u.revokerID) what += QStringLiteral(",revoker=") + *u.revokerID;
        if (u.newMsg) what += QStringLiteral("newMsg=") + u.newMsg->msgId();
        log_->append(QStringLiteral("updateMessageStatus(%1,%2,%3)").arg(id, msgID, what));
    }
    // The arg() overload with several arguments takes strings only, so the two counts follow in
    // calls of their own. Each fills the lowest place left, %4 and then %5, giving for example
    // "updateMessageReadCounts(c1,m1,true,2,0)"; swapping them would swap the counts.
    void updateMessageReadCounts(const QString& id, const QString& msgID, bool isPeerRead, int readCount,
                                 int unreadCount) override {
        log_->append(QStringLiteral("updateMessageReadCounts(%1,%2,%3,%4,%5)")
                         .arg(id, msgID, flag(isPeerRead))
                         .arg(readCount)
                         .arg(unreadCount));
    }

    // ---- groups ----
    QStringList joinedGroupIDs() const override { return joinedGroups; }
    QCoro::Task<> loadGroups(bool force) override {
        return recordStep(log_, QStringLiteral("loadGroups(%1)").arg(flag(force)));
    }
    // The "groups." prefix separates this entry from the one RecordingGroupDetails writes for its
    // method of the same name. Only the number of changes is logged: two changes for g1 end in
    // "(g1,2)".
    void updateGroupFromGroupInfo(const QString& groupID, const QList<SdkGroupChangeInfo>& changes) override {
        log_->append(QStringLiteral("groups.updateGroupFromGroupInfo(%1,%2)").arg(groupID).arg(changes.size()));
    }
    void removeGroup(const QString& groupID) override { log_->append(QStringLiteral("removeGroup(%1)").arg(groupID)); }

    QStringList* log_;
    // Set this to act as if the user had that conversation open.
    QString openConversation;
    QStringList loadedMessageIds;
    QStringList joinedGroups;
    QList<SdkMessage> added;
};

// Its entry says "contacts." because RecordingRequests has a refresh() too, and both may write to
// the same log.
class RecordingContacts final : public ImContactList {
public:
    explicit RecordingContacts(QStringList* log) : log_(log) {}
    QCoro::Task<> refresh() override { return recordStep(log_, QStringLiteral("contacts.refresh")); }
    QStringList* log_;
};

class RecordingRequests final : public ImFriendRequests {
public:
    explicit RecordingRequests(QStringList* log) : log_(log) {}
    QCoro::Task<> refresh() override { return recordStep(log_, QStringLiteral("friendRequests.refresh")); }
    QStringList* log_;
};

// Uses the "detail." prefix where RecordingHolders writes "groups.", so a test can check that a
// group change reached both holders, and in which order.
class RecordingGroupDetails final : public ImGroupDetails {
public:
    explicit RecordingGroupDetails(QStringList* log) : log_(log) {}
    void updateGroupFromGroupInfo(const QString& groupID, const QList<SdkGroupChangeInfo>& changes) override {
        log_->append(QStringLiteral("detail.updateGroupFromGroupInfo(%1,%2)").arg(groupID).arg(changes.size()));
    }
    QCoro::Task<> loadGroupInfo(const QString& groupID) override {
        return recordStep(log_, QStringLiteral("loadGroupInfo(%1)").arg(groupID));
    }
    void onGroupDismissed(const QString& groupID) override {
        log_->append(QStringLiteral("detail.onGroupDismissed(%1)").arg(groupID));
    }
    QStringList* log_;
};

class RecordingGroupMembers final : public ImGroupMembers {
public:
    explicit RecordingGroupMembers(QStringList* log) : log_(log) {}
    QCoro::Task<> loadMembers(const QString& groupID, bool refresh) override {
        return recordStep(log_, QStringLiteral("loadMembers(%1,%2)").arg(groupID, flag(refresh)));
    }
    void updateMemberRole(const QString& groupID, const QString& userID, bool admin) override {
        log_->append(QStringLiteral("updateMemberRole(%1,%2,%3)").arg(groupID, userID, flag(admin)));
    }
    void updateOwnerTransfer(const QString& groupID, const QString& owner) override {
        log_->append(QStringLiteral("updateOwnerTransfer(%1,%2)").arg(groupID, owner));
    }
    void updateUserRemarkInAllGroups(const QString& userID, const QString& remark) override {
        log_->append(QStringLiteral("updateUserRemarkInAllGroups(%1,%2)").arg(userID, remark));
    }
    QStringList* log_;
};

class RecordingAuth final : public ImAuthGateway {
public:
    explicit RecordingAuth(QStringList* log) : log_(log) {}
    bool isLoggingOut() const override { return loggingOut; }
    // The lock state is read at the moment of the call, before the entry is written, so the log
    // shows whether the app was still locked when logout began. This is a plain function that
    // returns recordStep's task, so the container reference is not kept in a coroutine frame.
    QCoro::Task<> logout(ProviderContainer& container, bool notifyServer) override {
        const bool locked = container.read(lockProvider)->isLocked();
        return recordStep(log_,
                          QStringLiteral("logout(notifyServer=%1,locked=%2)").arg(flag(notifyServer), flag(locked)));
    }
    std::optional<QString> profileUserId(ProviderContainer&) const override { return userId; }
    std::optional<QString> profileNickname(ProviderContainer&) const override { return nickname; }

    QStringList* log_;
    bool loggingOut = false;
    // The profile starts as a signed-in alice. Reset either field to nullopt to test the path
    // where the profile gives no user ID or nickname.
    std::optional<QString> userId = QStringLiteral("alice");
    std::optional<QString> nickname = QStringLiteral("Alice");
};

class RecordingUi final : public ImUiPorts {
public:
    // The arguments of one showNotification call, kept as separate fields so that a test can check
    // the title, body, payload or banner alone.
    struct Shown {
        QString title;
        QString body;
        QString payload;
        bool banner = false;
    };

    explicit RecordingUi(QStringList* log) : log_(log) {}
    QWidget* navigatorContext() const override { return context; }
    QString currentPath() const override { return path; }
    void go(const QString& location) override { log_->append(QStringLiteral("go(%1)").arg(location)); }
    // The widget is left out of the entry; only the text can be checked.
    void showCenterToast(QWidget*, const QString& text) override {
        log_->append(QStringLiteral("toast(%1)").arg(text));
    }
    QCoro::Task<> prepareForAuthNavigation() override { return recordStep(log_, QStringLiteral("prepare")); }
    QCoro::Task<> restoreAfterAuthNavigation() override { return recordStep(log_, QStringLiteral("restore")); }
    std::optional<bool> isMainWindowFocused() const override { return focused; }
    // A coroutine of its own, with its parameters taken by value into the frame. It adds to shown
    // and not to the log, so an expected call sequence does not change when a notification
    // appears.
    QCoro::Task<> showNotification(QString title, QString body, QString payload, bool banner) override {
        shown.append({title, body, payload, banner});
        co_return;
    }
    void onNotificationClick(const QString& payload) override {
        log_->append(QStringLiteral("notificationClick(%1)").arg(payload));
    }

    QStringList* log_;
    // QPointer turns null when the widget is destroyed, so navigatorContext() then returns null
    // and not a dangling pointer. It also starts null, which lets a test run without a window.
    QPointer<QWidget> context;
    QString path = QStringLiteral("/conversation");
    // Starts as a definite "not focused". Reset it to nullopt for the case where the focus is
    // unknown.
    std::optional<bool> focused = false;
    QList<Shown> shown;
};

}  // namespace velora::test
