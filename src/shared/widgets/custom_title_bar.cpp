/*
 * Builds the window's title bar and applies its behaviour to whichever top-level window it stands
 * in. Sizes are given at scale 1 and set together by applyMetrics(), which runs at construction
 * and again on each setFontScale(). Mouse events on the title go to the WindowDrag member, or
 * toggle maximising on a double-click. The pin button flips pinned_, passes it on to the window's
 * stay-on-top flag and redraws its icon. The full title is kept apart from the label's text, which
 * is cut anew whenever the room or font changes.
 */
#include "shared/widgets/custom_title_bar.h"

#include "core/storage/user_storage.h"
#include "platform/async/next_frame.h"
#include "shared/widgets/shell_assets.h"
#include "shared/widgets/window_controls.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QResizeEvent>
#include <QToolButton>

#include <cmath>

namespace velora {

namespace {
const QString kPinned = QStringLiteral("assets/icons/pin_activate.png");
const QString kUnpinned = QStringLiteral("assets/icons/pin_default.png");

// Rounds to the nearest pixel: 14 at a scale of 1.25 is 17.5 and becomes 18.
int scaled(double value, double scale) { return int(std::lround(value * scale)); }
}  // namespace

CustomTitleBar::CustomTitleBar(QString title, bool showPin, QWidget* parent) : QWidget(parent) {
    initShellAssets();
    setObjectName(QStringLiteral("customTitleBar"));
    setAttribute(Qt::WA_StyledBackground);
    setStyleSheet(QStringLiteral("#customTitleBar{background:#E3E4E5;}"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    left_ = new QWidget(this);
    row->addWidget(left_);
    title_ = new QLabel(this);
    title_->setTextFormat(Qt::PlainText);
    fullTitle_ = title;
    title_->setText(title);
    title_->setStyleSheet(QStringLiteral("color:#1A1A1A;"));
    // Lets presses on the title through to the bar, which handles dragging and double-clicks.
    title_->setAttribute(Qt::WA_TransparentForMouseEvents);
    // Ignored frees the label from its text's width: a long title is elided instead of forcing a
    // wider window.
    title_->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    row->addWidget(title_, 1);
    if (showPin) {
        pin_ = new QToolButton(this);
        pin_->setObjectName(QStringLiteral("titleBarPin"));
        pin_->setAutoRaise(true);
        pin_->setCursor(Qt::PointingHandCursor);
        // A click pins; keys typed in the window never land here.
        pin_->setFocusPolicy(Qt::NoFocus);
        pin_->setStyleSheet(QStringLiteral("QToolButton{border:none;background:transparent;}"
                                           "QToolButton:hover{background:rgba(0,0,0,13);}"));
        connect(pin_, &QToolButton::clicked, this, [this]() { togglePin(); });
        row->addWidget(pin_);
    }
    controls_ = new WindowControls(WindowControls::minimizeButton | WindowControls::maximizeButton |
                                       WindowControls::closeButton,
                                   this);
    row->addWidget(controls_);
    // The font scale of the settings (the font-size setting), never below 1.
    scale_ = std::max(1.0, UserStorage::instance().getFontSize());
    // Needs the label, the spacer and controls_ to exist already; only pin_ may be null.
    applyMetrics();
    showPinState();
    // Once the bar stands in its window, it shows that window's pin state.
    microtask(this, [this]() {
        // Not read in the constructor, where a bar made without a parent would be its own window()
        // and report its own flags.
        pinned_ = isAlwaysOnTop(this);
        showPinState();
    });
}

void CustomTitleBar::setFontScale(double fontScale) {
    scale_ = std::max(1.0, fontScale);
    applyMetrics();
}

void CustomTitleBar::applyMetrics() {
    const double s = scale_;
    setFixedHeight(scaled(36, s));
    left_->setFixedWidth(scaled(76, s));
    title_->setContentsMargins(scaled(12, s), scaled(8, s), scaled(12, s), scaled(8, s));
    QFont f = title_->font();
    f.setPixelSize(scaled(14, s));
    f.setWeight(QFont::Medium);
    title_->setFont(f);
    // Comes after the margins and font, since both decide how much of the title fits.
    elideTitle();
    if (pin_) {
        pin_->setFixedSize(scaled(46, s), scaled(36, s));
        pin_->setIconSize(QSize(18, 18));
    }
    controls_->setButtonSize(scaled(46, s), scaled(36, s));
}

void CustomTitleBar::showPinState() {
    if (!pin_) return;
    pin_->setIcon(QIcon(assetPixmap(pinned_ ? kPinned : kUnpinned, QSize(18, 18), devicePixelRatioF())));
    pin_->setToolTip(pinned_ ? QStringLiteral("取消置顶") : QStringLiteral("置顶"));
}

void CustomTitleBar::togglePin() {
    pinned_ = !pinned_;
    setAlwaysOnTop(this, pinned_);
    showPinState();
}

bool CustomTitleBar::isAlwaysOnTop(const QWidget* widget) {
    const QWidget* top = widget ? widget->window() : nullptr;
    return top && top->windowFlags().testFlag(Qt::WindowStaysOnTopHint);
}

void CustomTitleBar::setAlwaysOnTop(QWidget* widget, bool onTop) {
    QWidget* top = widget ? widget->window() : nullptr;
    // Setting a flag it already has would hide and show the window for nothing.
    if (!top || top->windowFlags().testFlag(Qt::WindowStaysOnTopHint) == onTop) return;
    // Read before the flag changes, as the change itself hides the window; one that was hidden
    // stays hidden.
    const bool visible = top->isVisible();
    top->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    // Changing a flag hides a top-level window; it comes back at once.
    if (visible) top->show();
}

void CustomTitleBar::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // Qt lays out the row before this handler runs, so the label already has its new width.
    elideTitle();
}

void CustomTitleBar::elideTitle() {
    // The label's width less its margins: 200 wide at scale 1 leaves 176. Measuring starts from
    // fullTitle_, so a title cut earlier grows back when the bar widens.
    const int room = title_->contentsRect().width();
    title_->setText(room > 0 ? title_->fontMetrics().elidedText(fullTitle_, Qt::ElideRight, room) : fullTitle_);
}

void CustomTitleBar::mousePressEvent(QMouseEvent* event) {
    // Presses over the buttons' part are passed on too, marked as outside the drag area.
    drag_.press(event, isDragArea(event->position().x()));
}

void CustomTitleBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && isDragArea(event->position().x())) WindowControls::toggleMaximized(this);
    event->accept();
}

bool CustomTitleBar::isDragArea(qreal x) const {
    // The title: everything left of the buttons.
    const QWidget* first = pin_ ? static_cast<QWidget*>(pin_) : controls_;
    // The pin button, when there is one, stands left of the window buttons and so sets the limit.
    // The empty spacer at the left counts as drag area.
    return x < first->geometry().left();
}

void CustomTitleBar::mouseMoveEvent(QMouseEvent* event) { drag_.move(this, event); }

void CustomTitleBar::mouseReleaseEvent(QMouseEvent* event) { drag_.release(event); }

}  // namespace velora
