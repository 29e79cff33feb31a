#pragma once

#include "domain/chat/chat_message.h"
#include "features/chat/presentation/chat_history/pages/chat_history_member_picker.h"
#include "features/chat/presentation/chat_history/providers/chat_history_state.h"
#include "shared/widgets/dialogs/window_card.h"

#include <QCoroTask>
#include <QList>
#include <QMap>
#include <QPointer>
#include <QString>

#include <optional>

class QAction;
class QLabel;
class QLineEdit;
class QPushButton;

namespace velora {

class ChatHistoryResults;
class ChatHistorySession;
class ProviderContainer;
class Router;

// The chat history of one conversation as a large dialog over the main
// window: keyword field, filter labels, the member picker of a group and the
// endless list of hits; a click on a hit closes the dialog and opens the chat
// at that message. Closing it discards keyword, filter and hits.
class DesktopChatHistoryPage : public WindowCard {
    Q_OBJECT
public:
    static constexpr int kWidth = 700;
    static constexpr double kHeight = 0.8;  // of the window's height

    // Shows the dialog over the window of `context`; finished() tells when it
    // closes. A click outside closes it.
    static DesktopChatHistoryPage* show(QWidget* context, const QString& conversationID, bool isGroup,
                                        const std::optional<QString>& displayName);

    // "与"name"的聊天记录", or "聊天记录" without a name.
    static QString titleFor(const std::optional<QString>& displayName);

    QLineEdit* searchField() const { return field_; }
    QAction* clearAction() const { return clear_; }
    // The filter labels by their text ("全部", "群成员", …).
    const QMap<QString, QPushButton*>& filterLabels() const { return labels_; }
    ChatHistoryResults* results() const { return results_; }
    ChatHistorySession* session() const { return session_; }
    ChatHistoryMemberPicker* memberPicker() const { return picker_; }

    // What a click on the row of a hit does.
    QCoro::Task<> openChatAt(int index);

protected:
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // The text selected with the mouse in one of the hits; none without one.
    std::optional<QString> selectedHitText();
    // Ctrl+C with a hit's text selected copies it (true when it did).
    bool copySelectedHit(QKeyEvent* key);
    DesktopChatHistoryPage(QWidget* context, ProviderContainer* container, QString conversationID, bool isGroup,
                           std::optional<QString> displayName);
    QWidget* buildFilters();
    QWidget* buildRow(const QList<ChatMessage>& messages, int index);
    void onFilter(FilterType filter);
    void refresh();

    bool isGroup_;
    QPointer<Router> router_;
    ChatHistorySession* session_ = nullptr;
    QLineEdit* field_ = nullptr;
    QAction* clear_ = nullptr;
    QMap<QString, QPushButton*> labels_;
    QMap<FilterType, QPushButton*> byFilter_;
    ChatHistoryResults* results_ = nullptr;
    QPointer<ChatHistoryMemberPicker> picker_;
};

}  // namespace velora
