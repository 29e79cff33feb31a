/*
 * Builds the card of a forwarded record as one column of labels: a heading with an icon, a few
 * abstract lines and the count. Everything is made once in the constructor, and the getters read
 * their text back from the labels. title_ doubles as the flag for the card: it stays null for a
 * message without a record, and then painting and clicks do nothing.
 */
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/merger_message_content.h"

#include "features/chat/presentation/widgets/shared_widgets/bubble_content/system_line.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/unknown_message.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPalette>
#include <QVBoxLayout>

namespace velora {

MergerMessageContent::MergerMessageContent(ChatMessage message, std::function<void()> onTap, QWidget* parent)
    : QWidget(parent), onTap_(std::move(onTap)) {
    const std::optional<MergerMessage>& record = message.mergerMessage();
    if (!record) {
        auto* layout = new QVBoxLayout(this);
        layout->setContentsMargins(0, 0, 0, 0);
        layout->addWidget(new UnknownMessage(this));
        return;
    }
    setMaximumWidth(kMaxWidth);
    setCursor(Qt::PointingHandCursor);
    // column_ must be set before buildAbstractList(), which adds its lines to it.
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(12, 10, 12, 10);
    column_->setSpacing(4);

    auto* head = new QHBoxLayout();
    head->setSpacing(6);
    auto* icon = new QLabel(this);
    icon->setPixmap(
        messageIcon(MessageIcons::forward, QSize(16, 16), BubbleColors::secondaryText, devicePixelRatioF()));
    head->addWidget(icon);
    title_ = systemLineLabel(record->title.isEmpty() ? QStringLiteral("聊天记录") : record->title, this, 14);
    QFont bold = title_->font();
    bold.setWeight(QFont::DemiBold);
    title_->setFont(bold);
    QPalette pal = title_->palette();
    pal.setColor(QPalette::WindowText, QColor(0x21, 0x21, 0x21));
    title_->setPalette(pal);
    // The stretch gives the title all the width the icon leaves.
    head->addWidget(title_, 1);
    column_->addLayout(head);

    buildAbstractList(record->abstractList);
    // Counts the whole abstract list and not the lines shown: five abstracts give three lines and
    // "5条消息".
    count_ = systemLineLabel(QString::number(record->abstractList.size()) + QStringLiteral("条消息"), this);
    column_->addWidget(count_);
}

void MergerMessageContent::buildAbstractList(const QStringList& abstracts) {
    for (qsizetype i = 0; i < abstracts.size() && i < kShownAbstracts; ++i) {
        auto* line = systemLineLabel(abstracts.at(i), this);
        abstracts_.append(line);
        column_->addWidget(line);
    }
}

QString MergerMessageContent::title() const { return title_ ? title_->fullText() : QString(); }

QStringList MergerMessageContent::abstractLines() const {
    QStringList out;
    // The full texts are given, also where a label shows its line shortened.
    for (const ElidedLineLabel* line : abstracts_) out.append(line->fullText());
    return out;
}

QString MergerMessageContent::countText() const { return count_ ? count_->fullText() : QString(); }

void MergerMessageContent::paintEvent(QPaintEvent*) {
    if (!showsCard()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(BubbleColors::cardBorder, 1));
    p.setBrush(Qt::white);
    // The inset of half a pixel puts the one-pixel border on pixel centres; on the bare rect half
    // of it would fall outside the widget.
    p.drawRoundedRect(QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), 8, 8);
}

void MergerMessageContent::mouseReleaseEvent(QMouseEvent* event) {
    // An empty onTap_ is checked for because calling an empty std::function throws.
    if (showsCard() && event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onTap_)
        onTap_();
}

}  // namespace velora
