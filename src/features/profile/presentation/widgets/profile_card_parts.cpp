/*
 * Builds the frame shared by the small profile dialogs on top of WindowCard. The constructor
 * stacks a header row and an empty body column that subclasses fill; addConfirmButton later
 * appends the button below that column. A click on the button only emits confirmed(), and the
 * dialog brackets its operation with setWorking, whose flag both drives the spinner and blocks
 * further clicks.
 */
#include "features/profile/presentation/widgets/profile_card_parts.h"

#include "shared/widgets/controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPushButton>
#include <QVBoxLayout>

namespace velora {

namespace {

QIcon crossIcon() {
    // Drawn at 44 by 44 pixels with a ratio of 2, so the painter still works in 22 by 22 units and
    // the cross stays sharp on dense screens.
    QPixmap pm(QSize(22, 22) * 2);
    pm.setDevicePixelRatio(2);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xF0, 0xF1, 0xF3));
    p.drawEllipse(QRectF(0, 0, 22, 22));
    p.setPen(QPen(QColor(0x66, 0x66, 0x66), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(7.5, 7.5), QPointF(14.5, 14.5));
    p.drawLine(QPointF(14.5, 7.5), QPointF(7.5, 14.5));
    return QIcon(pm);
}

}  // namespace

ProfileCard::ProfileCard(QWidget* context, const QString& title, int dimAlpha, const QString& name)
    : WindowCard(context, Options{.cardWidth = kWidth, .radius = 12, .dimAlpha = dimAlpha, .cardName = name + "Card"}) {
    setObjectName(name);
    auto* col = new QVBoxLayout(card());
    col->setContentsMargins(20, 16, 20, 20);
    col->setSpacing(0);
    auto* head = new QHBoxLayout;
    auto* label = new QLabel(title, card());
    label->setObjectName(QStringLiteral("profileCardTitle"));
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(QStringLiteral("font-size:13pt;font-weight:600;color:#1A1A1A;"));
    close_ = new QPushButton(card());
    close_->setObjectName(QStringLiteral("profileCardClose"));
    close_->setIcon(crossIcon());
    close_->setIconSize(QSize(22, 22));
    close_->setFixedSize(22, 22);
    close_->setFlat(true);
    close_->setCursor(Qt::PointingHandCursor);
    close_->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;}"));
    head->addWidget(label, 1);
    head->addWidget(close_);
    col->addLayout(head);
    col->addSpacing(16);
    body_ = new QVBoxLayout;
    body_->setSpacing(0);
    col->addLayout(body_);
    connect(close_, &QPushButton::clicked, this, [this] { finish(false); });
}

void ProfileCard::addConfirmButton(const QString& text) {
    // Kept because setWorking blanks the button's text and has to put it back.
    confirmText_ = text;
    confirm_ = new QPushButton(text, card());
    confirm_->setObjectName(QStringLiteral("profileCardConfirm"));
    confirm_->setCursor(Qt::PointingHandCursor);
    confirm_->setFixedHeight(40);
    confirm_->setStyleSheet(QStringLiteral("QPushButton{border:none;border-radius:8px;background:#0093FF;color:white;"
                                           "font-size:14px;}QPushButton:hover{background:#0A84E0;}"));
    // A layout inside the button keeps the spinner centred whatever width the card gives the
    // button.
    auto* lay = new QHBoxLayout(confirm_);
    lay->setContentsMargins(0, 0, 0, 0);
    spinner_ = new Spinner(Qt::white, 18, confirm_);
    spinner_->hide();
    lay->addWidget(spinner_, 0, Qt::AlignCenter);
    // The cast holds because the constructor installed a QVBoxLayout on card(). Both items land
    // after the body column, even if the body is filled later.
    static_cast<QVBoxLayout*>(card()->layout())->addSpacing(20);
    static_cast<QVBoxLayout*>(card()->layout())->addWidget(confirm_);
    connect(confirm_, &QPushButton::clicked, this, [this] {
        // The button stays enabled while working, so the flag is what stops a second click from
        // starting the operation twice.
        if (!working_) Q_EMIT confirmed();
    });
}

void ProfileCard::setWorking(bool working) {
    working_ = working;
    // A card without a confirm button has no spinner either; only the flag changes.
    if (!confirm_) return;
    confirm_->setText(working ? QString() : confirmText_);
    spinner_->setVisible(working);
}

}  // namespace velora
