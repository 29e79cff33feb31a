/*
 * Lays a dimmed sheet over the whole window of a widget, with a centred card on top, and reduces
 * every way of closing to one finished() signal. done_ is shared by finish() and the destructor,
 * so whichever comes first gives the answer.
 */
#include "features/auth/presentation/widgets/auth_modal_overlay.h"

#include <QEvent>
#include <QMouseEvent>
#include <QPainter>

namespace velora {

AuthModalOverlay::AuthModalOverlay(QWidget* context, int cardWidth) : QWidget(context->window()) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    parentWidget()->installEventFilter(this);
    setGeometry(parentWidget()->rect());
    card_ = new QWidget(this);
    card_->setObjectName(QStringLiteral("authDialogCard"));
    card_->setAttribute(Qt::WA_StyledBackground);
    card_->setStyleSheet(QStringLiteral("#authDialogCard{background:white;border-radius:14px;}"));
    // Keeps 16 pixels free at each side of a narrow window, but not below 200: for a 360 card, a
    // 300-wide window gives 268 and a 220-wide one gives 200.
    card_->setFixedWidth(std::min(cardWidth, std::max(200, parentWidget()->width() - 32)));
    // A page that goes away takes its dialog along; the answer is then false.
    if (context != parentWidget()) connect(context, &QObject::destroyed, this, [this] { finish(false); });
}

AuthModalOverlay::~AuthModalOverlay() {
    if (parent()) parent()->removeEventFilter(this);
    if (!done_) {
        done_ = true;
        Q_EMIT finished(false);
    }
}

void AuthModalOverlay::present() {
    placeCard();
    QWidget::show();
    raise();
    setFocus();
}

void AuthModalOverlay::finish(bool result) {
    if (done_) return;
    // Set before the signal, so a slot that calls finish() again changes nothing.
    done_ = true;
    hide();
    Q_EMIT finished(result);
    // Deferred, because a slot or the caller may still be running inside this object.
    deleteLater();
}

void AuthModalOverlay::placeCard() {
    card_->adjustSize();
    card_->move((width() - card_->width()) / 2, (height() - card_->height()) / 2);
}

void AuthModalOverlay::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, 110));
}

void AuthModalOverlay::mousePressEvent(QMouseEvent* event) {
    // A tap outside the card does not close it.
    event->accept();
}

bool AuthModalOverlay::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
        placeCard();
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velora
