#pragma once

#include "domain/chat/chat_message.h"
#include "domain/contacts/group_member.h"
#include "features/chat/presentation/chat_history/providers/chat_history_provider.h"
#include "features/chat/presentation/chat_history/providers/chat_history_state.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <QCoroTask>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <optional>

class QAction;
class QLineEdit;
class QWidget;

namespace velora {

class ChatHistoryMemberPicker;

// What both history pages do with one conversation: they watch its history
// (which lives as long as they do) and, in a group, its member list, and they
// hand the user's choices to the history.
class ChatHistorySession : public QObject {
    Q_OBJECT
public:
    ChatHistorySession(ProviderContainer* container, QString conversationID, QObject* parent);

    const QString& conversationID() const { return conversationID_; }
    // "group_…" conversations; the group id without the prefix.
    bool isGroupConversation() const { return groupId_.has_value(); }
    const std::optional<QString>& groupId() const { return groupId_; }

    ChatHistory* history() const { return history_; }
    ChatHistoryState state() const;
    // The group's members as other pages loaded them; none outside a group.
    std::optional<QList<GroupMember>> members() const;
    bool membersLoading() const;

    // The keyword as given (Enter passes the field's text untrimmed).
    void submitKeyword(const QString& keyword);
    // The field's text becomes the keyword without a search of its own, for
    // the filter chosen next to search with.
    void takeFieldKeyword(const QString& text);
    // "全部", "文件", "图片", "视频".
    void chooseFilter(FilterType filter);
    void chooseMember(const QString& userID, const QString& displayName);

    // The keyword field of a page: Enter submits its text as it stands; the
    // returned clear control, shown while the field holds text, empties it
    // and submits the empty keyword.
    QAction* bindField(QLineEdit* field);
    // A filter label or pill: "群成员" opens the member picker over `context`
    // (only in a group; the picker is returned), the others choose at once.
    ChatHistoryMemberPicker* pickFilter(FilterType filter, QWidget* context);

    // Makes sure the conversation is listed (the chat page leaves an unlisted
    // one at once), then runs `beforePush` and opens the chat at the message.
    QCoro::Task<> openChatAt(ChatMessage message, QPointer<Router> router, std::function<void()> beforePush = {});

    ProviderContainer* container() const { return container_; }

Q_SIGNALS:
    void historyChanged();
    void membersChanged();

private:
    QPointer<ProviderContainer> container_;
    QString conversationID_;
    std::optional<QString> groupId_;
    QPointer<ChatHistory> history_;
};

// The router to leave a history page with: the application's, else the one
// around `context`.
Router* historyRouter(const QWidget* context);

}  // namespace velora
