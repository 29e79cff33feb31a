#pragma once

// The messages of a merged-forward record, read-only: one message row each,
// with "复制" for texts and images and "投诉" for every message but tips. A
// merged record inside the record opens the same page again on top.

#include "domain/chat/chat_message.h"
#include "features/chat/presentation/widgets/shared_widgets/message_action_menu.h"
#include "platform/async/liveness.h"

#include <QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <optional>

class QLabel;
class QPushButton;
class QStackedWidget;

namespace velora {

class MessageListModel;
class PositionedList;
class ProviderContainer;

class MergerMessageDetailPage : public QWidget {
    Q_OBJECT
public:
    static inline const QString kRouteName = QStringLiteral("merger_message_detail");
    static inline const QString kRoutePath = QStringLiteral("/merger_message_detail");
    static inline const QString kDefaultTitle = QStringLiteral("聊天记录");
    static inline const QString kLoadFailed = QStringLiteral("加载消息失败");
    static inline const QString kRetry = QStringLiteral("重试");
    static inline const QString kEmpty = QStringLiteral("暂无消息");
    static inline const QString kCopy = QStringLiteral("复制");
    static inline const QString kComplaint = QStringLiteral("投诉");
    static constexpr qint64 kTimeGapSeconds = 300;

    // The page's location: msgId, title and conversationID as query parameters.
    static QString location(const QString& msgId, const QString& title, const QString& conversationID);
    // The time header over message i: the first one, and any more than 300 s after the one before it.
    static bool shouldShowTime(const QList<ChatMessage>& messages, int i);

    MergerMessageDetailPage(ProviderContainer* container, QString msgId, QString title, QString conversationID,
                            QWidget* parent = nullptr);
    ~MergerMessageDetailPage() override;

    // Downloads the record through the conversation's chat state.
    QCoro::Task<> loadMessages();
    QList<MessageActionMenuItem> menuItems(const ChatMessage& message);

    const QString& msgId() const { return msgId_; }
    QString title() const;
    bool isLoading() const { return loading_; }
    const std::optional<QString>& error() const { return error_; }
    const QList<ChatMessage>& messages() const { return messages_; }
    QPushButton* backButton() const { return back_; }
    QPushButton* retryButton() const { return retry_; }
    PositionedList* list() const { return list_; }
    // The shown body: "loading", "error", "empty" or "list".
    QString bodyName() const;

private:
    void buildBody();
    QWidget* buildRow(int row);
    void handleNestedMergerTap(const ChatMessage& message);
    void handleComplaint();
    void goBack();

    ProviderContainer* container_;
    QString msgId_;
    QString title_;
    QString conversationID_;
    QList<ChatMessage> messages_;
    bool loading_ = true;
    std::optional<QString> error_;
    std::optional<QString> ownUserId_;
    Generation loads_;

    QLabel* titleLabel_;
    QPushButton* back_;
    QStackedWidget* body_;
    QLabel* errorText_;
    QPushButton* retry_;
    MessageListModel* model_;
    PositionedList* list_;
};

}  // namespace velora
