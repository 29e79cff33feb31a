/*
 * Builds the shared parts of the account panes: a submit button with a busy ring, a fixed-width
 * card, field labels and error lines. A page fills the card through body() and then calls
 * addFooter; while a submit runs it switches the button's busy state and the card's cover
 * separately.
 */
#include "features/settings/presentation/account_pages/account_pane_parts.h"

#include "shared/widgets/controls.h"

#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QVBoxLayout>

namespace velora {

namespace {
// Eats every pointer event over the card.
class InputCover : public QWidget {
public:
    explicit InputCover(QWidget* parent) : QWidget(parent) { setAttribute(Qt::WA_NoSystemBackground); }

protected:
    // Accepting the event and returning true ends its delivery here, so clicks and wheel turns
    // neither reach the fields below nor travel up to the card.
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::Wheel: event->accept(); return true;
        default: return QWidget::event(event);
        }
    }
};
}  // namespace

AccountSubmitButton::AccountSubmitButton(QWidget* parent)
    : QPushButton(QStringLiteral("修 改"), parent), ring_(new Spinner(Qt::white, 18, this)) {
    setObjectName(QStringLiteral("accountSubmitButton"));
    setFixedSize(168, 37);
    setCursor(Qt::PointingHandCursor);
    setStyleSheet(QStringLiteral("QPushButton{background:#3D8FED;color:white;border:none;border-radius:6px;"
                                 "font-size:14px;}QPushButton:disabled{background:#A9CBF5;}"));
    // No layout holds the ring, so it is centred by hand: (168 - 18) / 2 = 75 and (37 - 18) / 2 =
    // 9 after integer division.
    ring_->move((168 - 18) / 2, (37 - 18) / 2);
    ring_->hide();
}

void AccountSubmitButton::setBusy(bool busy) {
    busy_ = busy;
    setText(busy ? QString() : QStringLiteral("修 改"));
    ring_->setVisible(busy);
    // Leaving the busy state doesn't enable the button again; the caller does that, as
    // ChangePasswordPage::redraw shows.
    if (busy) setEnabled(false);
}

AccountPaneCard::AccountPaneCard(QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("accountPaneCard"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#accountPaneCard{background:white;border-radius:10px;}"));
    setFixedWidth(510);
    body_ = new QVBoxLayout(this);
    body_->setContentsMargins(40, 30, 40, 30);
    body_->setSpacing(6);
    cover_ = new InputCover(this);
    cover_->hide();
}

void AccountPaneCard::addFooter(AccountSubmitButton* button) {
    body_->addSpacing(24);
    body_->addWidget(button, 0, Qt::AlignHCenter);
    auto* note = new QLabel(QStringLiteral("修改后需要重新登录"), this);
    note->setObjectName(QStringLiteral("reloginNote"));
    note->setAlignment(Qt::AlignCenter);
    note->setStyleSheet(QStringLiteral("color:#999999;font-size:12px;"));
    body_->addSpacing(8);
    body_->addWidget(note);
    // The stretch takes the spare height, so rows added to body() after this would land below it.
    body_->addStretch();
}

void AccountPaneCard::setAbsorbingInput(bool absorbing) {
    cover_->setGeometry(rect());
    cover_->setVisible(absorbing);
    // Widgets added after the constructor stack above the cover, so it has to be raised over them.
    if (absorbing) cover_->raise();
}

// isHidden reflects the cover's own flag; isVisible would also be false while the card itself
// isn't on screen.
bool AccountPaneCard::isAbsorbingInput() const { return !cover_->isHidden(); }

void AccountPaneCard::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    cover_->setGeometry(rect());
}

QLabel* accountFieldLabel(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    label->setStyleSheet(QStringLiteral("color:#333333;font-size:14px;"));
    return label;
}

QLabel* accountErrorLine(QWidget* parent) {
    auto* label = new QLabel(parent);
    label->setStyleSheet(QStringLiteral("color:#F53F3F;font-size:12px;"));
    label->hide();
    return label;
}

}  // namespace velora
