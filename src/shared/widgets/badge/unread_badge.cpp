/*
 * Wraps a child view and keeps a count badge placed over it. The badge is a separate widget under
 * the host or the direct parent, so nothing moves it along with this view. Events of this view,
 * and of the ancestors watched once a host is set, therefore lead to placeBadge(), the one place
 * that reparents, hides, moves and raises it.
 */
#include "shared/widgets/badge/unread_badge.h"

#include "shared/widgets/badge/badge_count.h"

#include <QEvent>
#include <QVBoxLayout>

namespace velora {

namespace {
constexpr int kLeft = 14;
constexpr int kAbove = 7;
}  // namespace

UnreadBadge::UnreadBadge(int count, QWidget* child, std::optional<QColor> color, QWidget* parent)
    : QWidget(parent), count_(count), child_(child), color_(color) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(child_);
    // Made even for a count of 0 or less, so that a later setCount() has a badge to show.
    badge_ = new BadgeCount(count_ > 0 ? count_ : 0, color_, 99, 1.0);
    placeBadge();
}

// The badge is never a child of this view and needs its own delete; the QPointer is null if the
// host went first and took it along.
UnreadBadge::~UnreadBadge() { delete badge_.data(); }

BadgeCount* UnreadBadge::badge() const { return badge_ && count_ > 0 ? badge_.data() : nullptr; }

QSize UnreadBadge::sizeHint() const { return child_ ? child_->sizeHint() : QWidget::sizeHint(); }

void UnreadBadge::setCount(int count) {
    if (count == count_) return;
    count_ = count;
    if (badge_ && count > 0) badge_->setCount(count);
    placeBadge();
}

void UnreadBadge::setBadgeHost(QWidget* host) {
    host_ = host;
    // Moving any widget between this view and the host moves the badge.
    for (QWidget* w = parentWidget(); w && w != host; w = w->parentWidget()) w->installEventFilter(this);
    placeBadge();
}

bool UnreadBadge::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() == QEvent::Move || event->type() == QEvent::Resize || event->type() == QEvent::Show)
        placeBadge();
    return QWidget::eventFilter(watched, event);
}

bool UnreadBadge::event(QEvent* event) {
    switch (event->type()) {
    case QEvent::ParentChange:
    case QEvent::Move:
    case QEvent::Resize:
    case QEvent::Show:
    case QEvent::Hide:
    case QEvent::ZOrderChange:
        placeBadge();
        break;
    default:
        break;
    }
    return QWidget::event(event);
}

void UnreadBadge::placeBadge() {
    if (!badge_) return;
    // The badge is a sibling above this view, so that it may stand out of it.
    QWidget* host = host_ ? host_.data() : parentWidget();
    if (badge_->parentWidget() != host) {
        // setParent() hides the widget; show() below brings it back.
        badge_->setParent(host);
        badge_->setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    const bool shown = host && count_ > 0 && isVisible();
    if (!shown) {
        badge_->hide();
        return;
    }
    badge_->resize(badge_->sizeHint());
    // pos() is already in the parent's coordinates, while a host further up needs mapTo() and must
    // be an ancestor. A view at (100, 50) gets its badge at (114, 43).
    const QPoint origin = host == parentWidget() ? pos() : mapTo(host, QPoint(0, 0));
    badge_->move(origin + QPoint(kLeft, -kAbove));
    badge_->show();
    badge_->raise();
}

}  // namespace velora
