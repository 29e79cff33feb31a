#pragma once

#include "domain/chat/call_message_data.h"
#include "domain/chat/chat_message.h"
#include "features/chat/presentation/utils/media_preview_helper.h"

#include <QList>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <QCoroTask>

#include <optional>

namespace velora {

class ProviderContainer;

// The content of a custom (type 2) or file (type 6) message: the rich-text
// bubble, the video bubble, the file card, the call record or the default
// pill, whichever the decoded payload calls for first.
class CustomMessage : public QWidget {
    Q_OBJECT
public:
    enum class Kind { richText, video, file, call, fallback };

    struct Inputs {
        ChatMessage message;
        std::optional<QString> ownUserId;
        QPointer<ProviderContainer> container;
        bool previewWithConversation = true;
        MediaListSource mediaList;  // what the preview steps through
        bool sameKindOnly = false;
        double textScale = 1.0;  // the window's text scale, for rich texts
    };

    explicit CustomMessage(Inputs inputs, QWidget* parent = nullptr);

    // Pieces present (even none), a video URL, a file name, a call record.
    static Kind chooseView(const ChatMessage& message);
    Kind kind() const { return kind_; }
    QWidget* content() const { return content_; }

private:
    Kind kind_;
    QWidget* content_ = nullptr;
};

// One call record: its status sentence and a voice or video icon in the text
// colour of its side. A tap calls back.
class CallMessageWidget : public QWidget {
    Q_OBJECT
public:
    CallMessageWidget(ChatMessage message, CallMessageData call, std::optional<QString> ownUserId,
                      QPointer<ProviderContainer> container, QWidget* parent = nullptr);

    // Whom a tap calls back: the peer of a one-to-one chat, else the inviter
    // of a group call placed by someone else; none otherwise.
    static std::optional<QString> callBackTarget(const ChatMessage& message, const CallMessageData& call,
                                                 const std::optional<QString>& ownUserId);
    QString statusText() const { return status_; }
    bool isVideo() const { return call_.callType == 2; }

    QCoro::Task<> handleCallBack();

    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    ChatMessage message_;
    CallMessageData call_;
    std::optional<QString> ownUserId_;
    QPointer<ProviderContainer> container_;
    QString status_;
};

// The centred grey pill of any other custom message: its text, or
// "自定义消息" without one.
class DefaultCustomMessage : public QWidget {
    Q_OBJECT
public:
    explicit DefaultCustomMessage(ChatMessage message, QWidget* parent = nullptr);
    QString text() const { return text_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

}  // namespace velora
