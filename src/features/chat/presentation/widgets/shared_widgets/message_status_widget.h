#pragma once

#include "domain/chat/chat_message.h"
#include "platform/clock/clock.h"

#include <QWidget>

#include <functional>
#include <optional>

namespace velora {

class Spinner;

// Beside the user's own bubble: a small spinner while the message has been
// sending for more than half a second, a red mark when it failed (a click
// retries), nothing otherwise and nothing for others' messages. A click is
// judged by the pointer, not by where the mark stands at the release: rows
// that move under a still pointer (another message's retry changing its
// height) do not cancel it.
class MessageStatusWidget : public QWidget {
    Q_OBJECT
public:
    static constexpr Clock::Ms kLoadingDelay{500};

    MessageStatusWidget(ChatMessage message, std::function<void()> onRetry, QWidget* parent = nullptr);
    ~MessageStatusWidget() override;

    // The row was rebuilt with new inputs.
    void setInputs(ChatMessage message, std::function<void()> onRetry);

    bool showsSpinner() const;
    bool showsError() const;
    QSize sizeHint() const override { return QSize(16, 16); }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void scheduleLoading();
    void cancelTimer();
    void refresh();

    ChatMessage message_;
    std::function<void()> onRetry_;
    std::optional<ClockTimer> loadingTimer_;
    bool showLoading_ = false;
    // Where on the screen the left button went down on the mark, while it is held.
    std::optional<QPointF> pressedAt_;
    Spinner* spinner_;
};

}  // namespace velora
