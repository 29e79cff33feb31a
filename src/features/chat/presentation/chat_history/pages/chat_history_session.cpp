/*
 * Connects the pages of one conversation's history with the providers behind them. The constructor
 * watches the search holder and, for a group, its members, and passes their changes on as signals.
 * Input from the search field, the filters and the member picker is written to the search holder,
 * which pages then read through state(). Opening a hit waits for the conversation to exist and
 * then pushes the chat page.
 */
#include "features/chat/presentation/chat_history/pages/chat_history_session.h"

#include "shared/services/page_locations.h"
#include "features/contacts/presentation/providers/group_members_provider.h"
#include "features/contacts/presentation/widgets/dialog_parts.h"
#include "features/chat/presentation/chat_history/pages/chat_history_member_picker.h"
#include "features/chat/presentation/chat_history/pages/chat_history_texts.h"
#include "features/chat/presentation/chat_history/providers/chat_history_provider.h"
#include "features/conversation/presentation/providers/conversation_provider.h"
#include "platform/async/liveness.h"
#include "platform/router/global_key_service.h"
#include "platform/router/navigator_key.h"
#include "platform/router/router.h"
#include "platform/state/provider_container.h"

#include <QAction>
#include <QLineEdit>

namespace velora {

ChatHistorySession::ChatHistorySession(ProviderContainer* container, QString conversationID, QObject* parent)
    : QObject(parent),
      container_(container),
      conversationID_(std::move(conversationID)),
      groupId_(ChatHistoryTexts::groupIdOf(conversationID_)) {
    if (!container_) return;
    // The callback swaps in the new holder before signalling, so listeners that call state()
    // already read from the fresh one.
    history_ = container_->watch(chatHistoryProvider, conversationID_, this, [this](ChatHistory* fresh) {
        history_ = fresh;
        Q_EMIT historyChanged();
    });
    if (groupId_)
        container_->watch(groupMembersProvider, *groupId_, this, [this](GroupMembersNotifier*) {
            Q_EMIT membersChanged();
        });
}

// Without a holder this gives a default state, so callers need no null check.
ChatHistoryState ChatHistorySession::state() const { return history_ ? history_->state() : ChatHistoryState{}; }

// Nothing for a conversation that is not a group or without a container; for a group, whatever the
// provider holds at this moment.
std::optional<QList<GroupMember>> ChatHistorySession::members() const {
    if (!groupId_ || !container_) return std::nullopt;
    return container_->read(groupMembersProvider, *groupId_)->state().members;
}

bool ChatHistorySession::membersLoading() const {
    return groupId_ && container_ && container_->read(groupMembersProvider, *groupId_)->state().isLoading;
}

void ChatHistorySession::submitKeyword(const QString& keyword) {
    if (!history_) return;
    // The keyword is stored first, so the search started next finds it in place.
    history_->setSearchKeyword(keyword);
    history_->searchMessages(true);
}

void ChatHistorySession::takeFieldKeyword(const QString& text) {
    // Stored without a search of its own: the filter chosen next searches.
    if (history_ && text != history_->state().searchKeyword) history_->setSearchKeyword(text);
}

void ChatHistorySession::chooseFilter(FilterType filter) {
    if (!history_) return;
    history_->setFilterType(filter);
    // Only `all` is followed by an explicit search here; the other filters just have their type
    // set.
    if (filter == FilterType::all) history_->searchMessages(true);
}

void ChatHistorySession::chooseMember(const QString& userID, const QString& displayName) {
    if (!history_) return;
    history_->setFilterType(FilterType::member);
    history_->setSelectedMember(userID, displayName);
}

// Adds a clear icon to the field and connects both to the search. The icon shows only while there
// is text, and the returned action belongs to the field.
QAction* ChatHistorySession::bindField(QLineEdit* field) {
    QAction* clear = field->addAction(DialogParts::clearIcon(field->devicePixelRatioF()), QLineEdit::TrailingPosition);
    clear->setObjectName(QStringLiteral("chatHistoryClear"));
    clear->setVisible(false);
    connect(field, &QLineEdit::textChanged, clear, [clear](const QString& text) { clear->setVisible(!text.isEmpty()); });
    // The action dies with the field, so the captured pointer is valid whenever this runs.
    // Clearing the text only hides the icon; the search with an empty keyword needs its own call.
    connect(clear, &QAction::triggered, this, [this, field] {
        field->clear();
        submitKeyword(QString());
    });
    // Enter searches the text as it stands, spaces included.
    connect(field, &QLineEdit::returnPressed, this, [this, field] { submitKeyword(field->text()); });
    return clear;
}

// Applies any filter but `member` at once and returns null. For `member` it opens the picker, and
// the filter changes only when somebody is chosen; outside a group nothing happens.
ChatHistoryMemberPicker* ChatHistorySession::pickFilter(FilterType filter, QWidget* context) {
    if (filter != FilterType::member) {
        chooseFilter(filter);
        return nullptr;
    }
    if (!isGroupConversation()) return nullptr;
    // The picker may still be open when the session is destroyed, so the callback holds it weakly.
    QPointer<ChatHistorySession> self(this);
    return ChatHistoryMemberPicker::show(context, this, [self](const QString& id, const QString& name) {
        if (self) self->chooseMember(id, name);
    });
}

// The parameters are taken by value because they must outlive the suspension below. Keyword and
// address are worked out before the wait, so a search typed meanwhile does not alter which address
// opens.
QCoro::Task<> ChatHistorySession::openChatAt(ChatMessage message, QPointer<Router> router,
                                             std::function<void()> beforePush) {
    if (!container_) co_return;
    const QString keyword = state().searchKeyword;
    const QString location = ChatHistoryTexts::chatAddress(conversationID_, message.msgId(), keyword);
    const CallGuard guard(this);
    // Answers false for a conversation it could not list; the chat opens all the same.
    co_await container_->read(conversationProvider)->ensureConversationExists(conversationID_);
    // The session may have been destroyed during the wait. Past this check only locals and
    // parameters are used, and the push is skipped if the router has gone too.
    if (!guard) co_return;
    if (beforePush) beforePush();
    if (router) pushChat(*router, location);
}

// Prefers the navigator's current router and falls back to the one found from the widget only when
// there is none.
Router* historyRouter(const QWidget* context) {
    if (Router* router = GlobalKeyService::navigatorKey().currentRouter()) return router;
    return Router::of(context);
}

}  // namespace velora
