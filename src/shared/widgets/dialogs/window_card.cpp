#include "shared/widgets/dialogs/window_card.h"

#include <QEvent>
#include <QHideEvent>
#include <QKeyEvent>
#include <QLayout>
#include <QMouseEvent>
#include <QPainter>

#include <algorithm>
#include <utility>

namespace velora {

WindowCard::WindowCard(QWidget* context, const Options& options)
    : QWidget(context->window()), options_(options) {
    setAttribute(Qt::WA_DeleteOnClose);
    setFocusPolicy(Qt::StrongFocus);
    parentWidget()->installEventFilter(this);
    setGeometry(parentWidget()->rect());
    card_ = new QWidget(this);
    card_->setObjectName(options.cardName);
    card_->setAttribute(Qt::WA_StyledBackground);
    if (options.bottomSheetFraction > 0) {
        card_->setStyleSheet(QStringLiteral("#%1{background:white;border-top-left-radius:%2px;"
                                            "border-top-right-radius:%2px;}")
                                 .arg(options.cardName)
                                 .arg(options.radius));
    } else {
        card_->setStyleSheet(QStringLiteral("#%1{background:white;border-radius:%2px;}")
                                 .arg(options.cardName)
                                 .arg(options.radius));
        card_->setFixedWidth(std::min(options.cardWidth, std::max(200, parentWidget()->width() - 32)));
    }
    // A view that goes away takes its dialog along; the answer is then false.
    if (context != parentWidget()) connect(context, &QObject::destroyed, this, [this] { finish(false); });
}

WindowCard::~WindowCard() {
    if (parent()) parent()->removeEventFilter(this);
    if (!done_) {
        done_ = true;
        Q_EMIT finished(false);
    }
}

void WindowCard::present() {
    QWidget* focused = window()->focusWidget();
    if (focused && focused != this && !isAncestorOf(focused)) focusBefore_ = focused;
    placeCard();
    QWidget::show();
    raise();
    setFocus();
}

void WindowCard::finish(bool result) {
    if (done_) return;
    done_ = true;
    busy_ = false;
    hide();
    Q_EMIT finished(result);
    deleteLater();
}

void WindowCard::placeCard() {
    if (options_.bottomSheetFraction > 0) {
        const int sheetHeight = int(height() * options_.bottomSheetFraction);
        card_->setGeometry(0, height() - sheetHeight, width(), sheetHeight);
        return;
    }
    if (options_.maxHeightFraction > 0) card_->setMaximumHeight(int(height() * options_.maxHeightFraction));
    card_->adjustSize();  // polishes the card's views first: their style sheets' fonts and paddings count
    // A card inside the window gets no height for its width from adjustSize:
    // wrapped text would be measured at the width its size hint guesses, not
    // at the card's, and lose its last lines.
    if (const QLayout* layout = card_->layout(); layout && layout->hasHeightForWidth())
        card_->resize(card_->width(), layout->totalHeightForWidth(card_->width()));
    const int top = options_.atBottom ? height() - card_->height() : (height() - card_->height()) / 2;
    card_->move((width() - card_->width()) / 2, top);
}

void WindowCard::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.fillRect(rect(), QColor(0, 0, 0, options_.dimAlpha));
}

void WindowCard::mousePressEvent(QMouseEvent* event) {
    event->accept();
    if (options_.dismissible && !busy_ && !card_->geometry().contains(event->position().toPoint())) finish(false);
}

void WindowCard::keyPressEvent(QKeyEvent* event) {
    event->accept();
    if (event->key() == Qt::Key_Escape && options_.escapeCloses && !busy_) finish(false);
}

// Answered or closed: the focus goes back before Qt would hand it to the
// next view in the window's chain.
void WindowCard::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    if (event->spontaneous()) return;
    const QPointer<QWidget> before = std::exchange(focusBefore_, nullptr);
    // A view that took the keys meanwhile (a page the answer opened) keeps them.
    QWidget* now = window()->focusWidget();
    if (now && now != this && !isAncestorOf(now)) return;
    if (before && before->isVisible()) before->setFocus(Qt::OtherFocusReason);
}

bool WindowCard::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parent()) {
        if (event->type() == QEvent::Resize) {
            setGeometry(parentWidget()->rect());
            placeCard();
        } else if (event->type() == QEvent::Close && busy_ && !done_) {
            event->ignore();
            return true;
        }
    }
    return QWidget::eventFilter(watched, event);
}

}  // namespace velora
