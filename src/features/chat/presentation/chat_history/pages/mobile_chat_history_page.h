#pragma once

#include "domain/chat/chat_message.h"
#include "features/chat/presentation/chat_history/pages/chat_history_member_picker.h"
#include "features/chat/presentation/chat_history/providers/chat_history_state.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>
#include <QWidget>

class QAction;
class QLineEdit;
class QPushButton;

namespace velora {

class ChatHistoryResults;
class ChatHistorySession;
class ProviderContainer;

// The chat history of one conversation as a full page of the narrow layout:
// keyword field with its "搜索" button, filter pills, the member picker of a
// group and the list of hits as full bubbles, each with an arrow that opens
// the chat at that message (this page stays below it).
class MobileChatHistoryPage : public QWidget {
    Q_OBJECT
public:
    MobileChatHistoryPage(ProviderContainer* container, QString conversationID, bool isGroup,
                          QWidget* parent = nullptr);

    QLineEdit* searchField() const { return field_; }
    QAction* clearAction() const { return clear_; }
    QPushButton* searchButton() const { return search_; }
    const QMap<QString, QPushButton*>& filterPills() const { return pills_; }
    ChatHistoryResults* results() const { return results_; }
    ChatHistorySession* session() const { return session_; }
    ChatHistoryMemberPicker* memberPicker() const { return picker_; }

    QCoro::Task<> openChatAt(int index);

private:
    QWidget* buildPills();
    QWidget* buildRow(const QList<ChatMessage>& messages, int index);
    void onFilter(FilterType filter);
    void refresh();

    bool isGroup_;
    ChatHistorySession* session_ = nullptr;
    QLineEdit* field_ = nullptr;
    QAction* clear_ = nullptr;
    QPushButton* search_ = nullptr;
    QMap<QString, QPushButton*> pills_;
    QMap<FilterType, QPushButton*> byFilter_;
    ChatHistoryResults* results_ = nullptr;
    QPointer<ChatHistoryMemberPicker> picker_;
};

}  // namespace velora
