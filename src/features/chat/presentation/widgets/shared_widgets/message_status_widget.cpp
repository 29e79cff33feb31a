/*
 * Shows the sending state of one message in a 16 by 16 square, as a child spinner or a painted
 * error mark. What is visible follows from the message and one flag, showLoading_, which a delayed
 * timer sets. New inputs first settle the timer and that flag, then refresh() brings spinner,
 * cursor and painting into line. Mouse handling stores the press position and decides at the
 * release whether to run the retry callback.
 */
#include "features/chat/presentation/widgets/shared_widgets/message_status_widget.h"

#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"
#include "shared/widgets/controls.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <utility>

namespace velora {

namespace {
// These must agree with the values ChatMessage::status() returns; with any other status neither
// the spinner nor the mark shows.
constexpr int kStatusSending = 1;
constexpr int kStatusFailed = 3;
}  // namespace

MessageStatusWidget::MessageStatusWidget(ChatMessage message, std::function<void()> onRetry, QWidget* parent)
    : QWidget(parent), message_(std::move(message)), onRetry_(std::move(onRetry)),
      spinner_(new Spinner(BubbleColors::secondaryText, 12, this)) {
    setFixedSize(16, 16);
    spinner_->move(2, 2);
    scheduleLoading();
    refresh();
}

// The timer's callback uses this widget, so a pending one is cancelled before the members go.
MessageStatusWidget::~MessageStatusWidget() { cancelTimer(); }

void MessageStatusWidget::setInputs(ChatMessage message, std::function<void()> onRetry) {
    // The previous message is copied before it is overwritten, because both tests below compare
    // old with new.
    const ChatMessage old = message_;
    message_ = std::move(message);
    onRetry_ = std::move(onRetry);
    if (old.status() == kStatusSending && message_.status() != kStatusSending) {
        cancelTimer();
        showLoading_ = false;
    }
    // The same id sending again (a retry) starts no new delay.
    if (message_.msgId() != old.msgId() && message_.status() == kStatusSending) {
        // A pending delay belongs to the previous message. If 400 of its 500 ms had passed,
        // keeping it would show the new message's spinner after only 100 ms.
        cancelTimer();
        showLoading_ = false;
        scheduleLoading();
    }
    refresh();
}

bool MessageStatusWidget::showsSpinner() const {
    return message_.isSelf() && message_.status() == kStatusSending && showLoading_;
}

bool MessageStatusWidget::showsError() const { return message_.isSelf() && message_.status() == kStatusFailed; }

void MessageStatusWidget::scheduleLoading() {
    if (message_.status() != kStatusSending) return;
    loadingTimer_ = Clock::instance().singleShot(kLoadingDelay, this, [this] {
        // The timer has fired, so its handle is dropped first; a later cancelTimer() then finds
        // nothing to cancel.
        loadingTimer_.reset();
        if (message_.status() != kStatusSending) return;
        showLoading_ = true;
        refresh();
    });
}

void MessageStatusWidget::cancelTimer() {
    if (!loadingTimer_) return;
    loadingTimer_->cancel();
    loadingTimer_.reset();
}

// Call this after any change to the message, the callback or showLoading_, since none of them
// updates the display by itself. The hand cursor needs a retry callback as well as the failure.
void MessageStatusWidget::refresh() {
    spinner_->setVisible(showsSpinner());
    setCursor(showsError() && onRetry_ ? Qt::PointingHandCursor : Qt::ArrowCursor);
    update();
}

void MessageStatusWidget::paintEvent(QPaintEvent*) {
    if (!showsError()) return;
    QPainter p(this);
    p.drawPixmap(0, 0, messageIcon(MessageIcons::error, QSize(16, 16), BubbleColors::error, devicePixelRatioF()));
}

void MessageStatusWidget::mousePressEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) pressedAt_ = event->globalPosition();
    QWidget::mousePressEvent(event);
}

void MessageStatusWidget::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // Taking the position out also clears it, so one press serves a single release. A release of
    // another button returns earlier and leaves it in place.
    const std::optional<QPointF> pressedAt = std::exchange(pressedAt_, std::nullopt);
    // The distance is the sum of both axes and must stay below the platform's drag threshold: 3
    // across and 4 down count as 7, which passes a threshold of 10.
    const bool stayed = pressedAt && (event->globalPosition() - *pressedAt).manhattanLength() <
                                         QApplication::startDragDistance();
    if ((stayed || rect().contains(event->position().toPoint())) && showsError() && onRetry_) onRetry_();
}

}  // namespace velora
