/*
 * Paints contact rows and letter headers with a caller's painter, and runs an A-to-# letter strip
 * along the right side of a host widget. The host's size fixes the strip's metrics, and those
 * metrics then serve painting, hit testing and bubble placement alike, so a resize has to go
 * through place() first. A left press or drag turns the pointer's y into a letter, moves the
 * bubble beside it and reports letters that have contacts. Release, loss of window activation or
 * hiding ends the selection.
 */
#include "features/contacts/presentation/widgets/contact_list_views.h"

#include "shared/widgets/avatar/user_avatar.h"

#include <QEasingCurve>
#include <QEvent>
#include <QFont>
#include <QFontMetrics>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPropertyAnimation>

#include <algorithm>
#include <cmath>

namespace velora {

namespace {

// A to Z plus "#". It must equal the size of indexBarLetters(), since hits are clamped to kLetters
// - 1 and then used as an index into that list.
constexpr int kLetters = 27;
const QColor kName(0x1A, 0x1A, 0x1A);
const QColor kGrey(0x9E, 0x9E, 0x9E);
const QColor kBubble(0x00, 0x93, 0xFF);

}  // namespace

// ---------------------------------------------------------------- ContactItem

std::optional<QString> ContactItem::nicknameLine(const Contact& contact) {
    // Nickname "Ann" with remark "Bob" gives a second line; an empty nickname, or one equal to the
    // remark, gives none, and the row then centres the name alone.
    if (contact.nickName.isEmpty() || contact.nickName == contact.remark) return std::nullopt;
    return QStringLiteral("昵称: ") + contact.nickName;
}

void ContactItem::paint(QPainter& p, const QRect& rect, const Contact& contact, const QImage& picture,
                        const QFont& base, qreal dpr, bool hovered) {
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    if (hovered) p.fillRect(rect, QColor(0xF5, 0xF6, 0xF8));
    const QString name = contact.displayName();
    // QRect::center() rounds down: for top 0 and height 60 it gives y 29, so the added 1 puts the
    // avatar around the true middle, 30.
    const QRectF face(rect.left() + kPadding, rect.center().y() + 1 - kAvatar / 2.0, kAvatar, kAvatar);
    if (!picture.isNull()) {
        QPainterPath clip;
        clip.addRoundedRect(face, kRadius, kRadius);
        p.setClipPath(clip);
        p.drawImage(face, picture);
        // Without this the name and nickname would be clipped to the avatar's rounded square.
        p.setClipping(false);
    } else {
        UserAvatar::paintFallback(p, face, name, kRadius, base, dpr);
    }

    const int left = int(face.right()) + 12;
    // A row too narrow for any text gets width 0 rather than a negative one.
    const int width = std::max(0, rect.right() - left - kPadding);
    QFont nameFont = base;
    nameFont.setPixelSize(15);
    const std::optional<QString> second = nicknameLine(contact);
    QFont smallFont = base;
    smallFont.setPixelSize(12);
    const int nameHeight = QFontMetrics(nameFont).height();
    // Includes the 2 pixel gap between the lines, which is taken off again when the second line is
    // drawn.
    const int smallHeight = second ? QFontMetrics(smallFont).height() + 2 : 0;
    const int top = rect.top() + (rect.height() - nameHeight - smallHeight) / 2;

    p.setFont(nameFont);
    p.setPen(kName);
    p.drawText(QRect(left, top, width, nameHeight), Qt::AlignLeft | Qt::AlignVCenter,
               p.fontMetrics().elidedText(name, Qt::ElideRight, width));
    if (second) {
        p.setFont(smallFont);
        p.setPen(kGrey);
        p.drawText(QRect(left, top + nameHeight + 2, width, smallHeight - 2), Qt::AlignLeft | Qt::AlignVCenter,
                   p.fontMetrics().elidedText(*second, Qt::ElideRight, width));
    }
    p.restore();
}

// ---------------------------------------------------------------- ContactGroupHeader

void ContactGroupHeader::paint(QPainter& p, const QRect& rect, const QString& letter, const QFont& base) {
    p.save();
    p.fillRect(rect, QColor(0xF7, 0xF8, 0xFA));
    QFont font = base;
    font.setPixelSize(13);
    font.setWeight(QFont::Medium);
    p.setFont(font);
    p.setPen(kGrey);
    // Uses the same left padding as the contact rows, so the letter lines up with the avatars'
    // left edge.
    p.drawText(rect.adjusted(ContactItem::kPadding, 0, -ContactItem::kPadding, 0), Qt::AlignLeft | Qt::AlignVCenter,
               letter);
    p.restore();
}

// ---------------------------------------------------------------- index bar rules

const QStringList& indexBarLetters() {
    static const QStringList letters = [] {
        QStringList out;
        for (char c = 'A'; c <= 'Z'; ++c) out.append(QString(QChar(c)));
        out.append(QStringLiteral("#"));
        return out;
    }();
    return letters;
}

// Sizes letters at half a row's share of 95% of the height, with rows 1.5 letters tall. For height
// 600 and limits 8 and 14, the share is 570 / 27 = 21.1, the letter 10.6, the row 15.8 and the bar
// 427.5. The minimum must not exceed the maximum, as std::clamp requires.
IndexBarMetrics indexBarMetrics(double height, double minLetterSize, double maxLetterSize) {
    const double available = 0.95 * height;
    const double row = available / kLetters;
    double letter = std::clamp(row / 2, minLetterSize, maxLetterSize);
    double rowHeight = 1.5 * letter;
    // Reached only when the minimum size pushed the letter up. For height 200 and minimum 8, rows
    // of 12 would need 324 of 190, so rows shrink to 7.04 while the letter stays at 8.
    if (kLetters * rowHeight > available) {
        rowHeight = row;
        letter = std::clamp(row / 1.5, minLetterSize, maxLetterSize);
    }
    return {letter, rowHeight, kLetters * rowHeight};
}

// With a bar height of 270 each row is 10, so y 35 gives index 3, "D". A drag can run past either
// end of the bar; the clamp keeps it on "A" or "#". A zero height returns early to avoid dividing
// by zero.
int indexBarHit(double y, double barHeight) {
    if (barHeight <= 0) return 0;
    const double index = std::floor(y / (barHeight / kLetters));
    return int(std::clamp(index, 0.0, double(kLetters - 1)));
}

// Top of the bubble relative to the bar's top: the row's centre less 30. For a bar of 270, index 3
// gives 5 and index 0 gives -25, above the bar.
double indexBarBubbleOffset(int index, double barHeight) {
    const double row = barHeight / kLetters;
    return index * row + row / 2 - 30;
}

// ---------------------------------------------------------------- ContactIndexBar

ContactIndexBar::ContactIndexBar(QStringList initials, std::function<void(const QString&)> onSelect, QWidget* host,
                                 double minLetterSize, double maxLetterSize)
    : QWidget(host),
      initials_(std::move(initials)),
      onSelect_(std::move(onSelect)),
      minLetter_(minLetterSize),
      maxLetter_(maxLetterSize) {
    setObjectName(QStringLiteral("contactIndexBar"));
    setCursor(Qt::PointingHandCursor);
    // A child of the host, not of the bar, so the bar's narrow bounds don't clip it. The host must
    // not be null.
    bubble_ = new QLabel(host);
    bubble_->setObjectName(QStringLiteral("contactIndexBubble"));
    bubble_->setTextFormat(Qt::PlainText);
    bubble_->setAlignment(Qt::AlignCenter);
    bubble_->setFixedSize(kBubbleWidth, kBubbleHeight);
    bubble_->setAttribute(Qt::WA_TransparentForMouseEvents);
    bubble_->setStyleSheet(QStringLiteral("QLabel{background:#0093FF;color:white;font-size:24px;font-weight:bold;"
                                          "border-radius:30px;}"));
    bubble_->hide();
    move_ = new QPropertyAnimation(bubble_, "pos", this);
    move_->setDuration(kBubbleMs);
    move_->setEasingCurve(QEasingCurve::OutCubic);
    host->installEventFilter(this);
    // Comes last because it uses the bubble and its animation.
    place();
}

void ContactIndexBar::place() {
    QWidget* host = parentWidget();
    if (!host) return;
    metrics_ = indexBarMetrics(host->height(), minLetter_, maxLetter_);
    const double top = (host->height() - metrics_.barHeight) / 2;
    setGeometry(QRect(host->width() - kRightMargin - kBarWidth, int(std::floor(top)), kBarWidth,
                      int(std::ceil(metrics_.barHeight))));
    raise();
    if (bubble_ && bubble_->isVisible()) {
        // A running animation would carry the bubble on to a target computed for the old host
        // size.
        move_->stop();
        bubble_->move(bubbleTarget());
    }
    update();
}

QPoint ContactIndexBar::bubbleTarget() const {
    const QWidget* host = parentWidget();
    if (!host) return {};
    const double top = (host->height() - metrics_.barHeight) / 2 + offset_.value_or(0);
    return QPoint(host->width() - kBubbleRight - kBubbleWidth, int(std::lround(top)));
}

void ContactIndexBar::selectAt(double y) {
    const int index = indexBarHit(y, metrics_.barHeight);
    const QString letter = indexBarLetters().at(index);
    // Read before selected_ is overwritten, to tell a new press from a drag.
    const bool wasShown = selected_.has_value();
    selected_ = letter;
    offset_ = indexBarBubbleOffset(index, metrics_.barHeight);
    if (bubble_) {
        bubble_->setText(letter);
        const QPoint target = bubbleTarget();
        // A new press shows the bubble at its letter at once; only later moves slide it.
        if (!wasShown || !bubble_->isVisible()) {
            move_->stop();
            bubble_->move(target);
            bubble_->show();
            bubble_->raise();
        } else if (move_->endValue().toPoint() != target || move_->state() != QAbstractAnimation::Running) {
            move_->stop();
            move_->setStartValue(bubble_->pos());
            move_->setEndValue(target);
            move_->start();
        }
    }
    // Letters without contacts still show the bubble but aren't reported. Moves within one row
    // report the same letter again, so the callback must tolerate repeats.
    if (initials_.contains(letter) && onSelect_) onSelect_(letter);
}

void ContactIndexBar::clearSelection() {
    selected_.reset();
    offset_.reset();
    if (bubble_) {
        move_->stop();
        bubble_->hide();
    }
}

bool ContactIndexBar::eventFilter(QObject* watched, QEvent* event) {
    // Only observes the host; the event still reaches it.
    if (watched == parentWidget() && (event->type() == QEvent::Resize || event->type() == QEvent::Show)) place();
    return QWidget::eventFilter(watched, event);
}

void ContactIndexBar::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::TextAntialiasing);
    QFont font = this->font();
    // Qt needs a pixel size above zero.
    font.setPixelSize(std::max(1, int(std::lround(metrics_.letterSize))));
    p.setFont(font);
    const QStringList& letters = indexBarLetters();
    for (int i = 0; i < letters.size(); ++i) {
        const QRectF row(0, i * metrics_.rowHeight, width(), metrics_.rowHeight);
        p.setPen(selected_ == letters.at(i) ? kBubble : QColor(0x66, 0x66, 0x66));
        p.drawText(row, Qt::AlignCenter, letters.at(i));
    }
}

void ContactIndexBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    selectAt(event->position().y());
    update();
}

void ContactIndexBar::mouseMoveEvent(QMouseEvent* event) {
    // After a selection is cancelled with the button still down, moves are ignored until the next
    // press.
    if (!(event->buttons() & Qt::LeftButton) || !selected_) return;
    selectAt(event->position().y());
    update();
}

void ContactIndexBar::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    clearSelection();
    update();
}

void ContactIndexBar::changeEvent(QEvent* event) {
    // The window lost the pointer in the middle of a press: the press is cancelled.
    if (event->type() == QEvent::ActivationChange && !isActiveWindow()) clearSelection();
    QWidget::changeEvent(event);
}

void ContactIndexBar::hideEvent(QHideEvent* event) {
    // The bubble is the bar's sibling and would stay on screen if only the bar were hidden.
    clearSelection();
    QWidget::hideEvent(event);
}

}  // namespace velora
