/*
 * Builds the small styled widgets that the contacts dialogs are put together from. Each function
 * returns a ready piece and leaves its placing to the caller; widgets get the given parent as
 * owner, while titleRow() returns a layout that the caller still has to add to one. The icons are
 * painted by hand at the requested pixel ratio. CentreInParent supports buttonSpinner() by
 * following the button's size, since the spinner sits in no layout.
 */
#include "features/contacts/presentation/widgets/dialog_parts.h"

#include "shared/widgets/shell_assets.h"
#include "shared/widgets/controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPainter>
#include <QPixmap>
#include <QPushButton>
#include <QSignalBlocker>

namespace velora {

namespace {

// Keeps a spinner centred in the button it sits in.
class CentreInParent final : public QObject {
public:
    // The child must already have a parent widget, because the filter is installed on it here.
    // Being a QObject child of the spinner, this helper is destroyed along with it.
    CentreInParent(QWidget* child) : QObject(child), child_(child) {
        child->parentWidget()->installEventFilter(this);
        centre();
    }
    bool eventFilter(QObject* watched, QEvent* event) override {
        // Only the parent's resizes are followed. The event is passed on, so the button still
        // handles it as usual.
        if (event->type() == QEvent::Resize) centre();
        return QObject::eventFilter(watched, event);
    }

private:
    void centre() {
        const QSize outer = child_->parentWidget()->size();
        // Half of the spare space goes to each side: an 18 by 18 child in a 72 by 32 button lands
        // at (27, 7).
        child_->move((outer.width() - child_->width()) / 2, (outer.height() - child_->height()) / 2);
    }
    QWidget* child_;
};

}  // namespace

QLabel* DialogParts::plainLabel(QWidget* parent, const QString& name, const QString& text, const QString& style) {
    auto* label = new QLabel(text, parent);
    label->setObjectName(name);
    label->setTextFormat(Qt::PlainText);
    label->setStyleSheet(style);
    return label;
}

QPushButton* DialogParts::closeButton(QWidget* parent) {
    initShellAssets();
    auto* button = new QPushButton(parent);
    button->setObjectName(QStringLiteral("dialogClose"));
    button->setCursor(Qt::PointingHandCursor);
    button->setFixedSize(28, 28);
    button->setIconSize(QSize(18, 18));
    button->setIcon(QIcon(assetPixmap(QStringLiteral("assets/icons/ui/close.svg"), QSize(18, 18),
                                      parent->devicePixelRatioF(), QColor(0x8A, 0x8A, 0x8A))));
    // The radius of 14 is half of the fixed 28, which turns the hover background into a circle.
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;background:transparent;border-radius:14px;}"
                                         "QPushButton:hover{background:#F0F0F0;}"));
    return button;
}

QWidget* DialogParts::appBar(QWidget* parent, const QString& title, const QString& backName,
                             const QString& titleName, QPushButton** back) {
    auto* bar = new QWidget(parent);
    bar->setFixedHeight(52);
    auto* barRow = new QHBoxLayout(bar);
    barRow->setContentsMargins(8, 0, 8, 0);
    auto* button = new QPushButton(QStringLiteral("‹"), bar);
    button->setObjectName(backName);
    button->setFixedSize(36, 36);
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(QStringLiteral("QPushButton{border:none;font-size:26px;color:#1A1A1A;background:transparent;}"));
    auto* label = plainLabel(bar, titleName, title, QStringLiteral("font-size:17px;font-weight:600;color:#1A1A1A;"));
    label->setAlignment(Qt::AlignCenter);
    barRow->addWidget(button);
    barRow->addWidget(label, 1);
    // Balances the back button's 36 on the other side, so the title is centred on the bar rather
    // than on the space left beside the button. Change both together.
    barRow->addSpacing(36);
    // The out parameter is optional; callers that do not need the button may pass null.
    if (back) *back = button;
    return bar;
}

QHBoxLayout* DialogParts::titleRow(QWidget* parent, const QString& title, QPushButton* close, bool centred) {
    auto* row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    auto* label = plainLabel(parent, QStringLiteral("dialogTitle"), title,
                             QStringLiteral("font-size:17px;font-weight:600;color:#1A1A1A;"));
    if (centred) {
        // Mirrors the close button's width at the left to centre the title. The width is read now,
        // before any layout has run, so the button needs its fixed size already, as closeButton()
        // gives it.
        row->addSpacing(close->width());
        label->setAlignment(Qt::AlignCenter);
    }
    row->addWidget(label, 1);
    row->addWidget(close);
    return row;
}

QIcon DialogParts::searchIcon(qreal dpr) {
    // The pixmap is sized in device pixels but drawn in a 16 by 16 space: at a ratio of 2 it holds
    // 32 by 32 pixels and the coordinates below stay the same. The ratio must be set before the
    // painter is opened.
    QPixmap pixmap(QSize(16, 16) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(QColor(0x9E, 0x9E, 0x9E), 1.6, Qt::SolidLine, Qt::RoundCap));
    p.drawEllipse(QRectF(2, 2, 9, 9));
    // The circle's centre is (6.5, 6.5) with a radius of 4.5; the handle starts about 4.95 from
    // it, right at the rim.
    p.drawLine(QPointF(10, 10), QPointF(14, 14));
    return QIcon(pixmap);
}

QIcon DialogParts::clearIcon(qreal dpr) {
    QPixmap pixmap(QSize(16, 16) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(0xC4, 0xC7, 0xCC));
    p.drawEllipse(QRectF(1, 1, 14, 14));
    p.setPen(QPen(Qt::white, 1.6, Qt::SolidLine, Qt::RoundCap));
    // The two strokes run from 5.5 to 10.5 on both axes, so they cross at (8, 8), the centre of
    // the disc.
    p.drawLine(QPointF(5.5, 5.5), QPointF(10.5, 10.5));
    p.drawLine(QPointF(10.5, 5.5), QPointF(5.5, 10.5));
    return QIcon(pixmap);
}

ToggleSwitch* DialogParts::stateSwitch(QWidget* parent, const QString& name, bool on,
                                      std::function<void()> onToggle) {
    auto* toggle = new ToggleSwitch(parent);
    toggle->setObjectName(name);
    toggle->setChecked(on);
    // A click leaves the switch as it was (it may have been set in place
    // since it was built); it moves when the state does.
    QObject::connect(toggle, &ToggleSwitch::clicked, toggle, [toggle, onToggle = std::move(onToggle)](bool checked) {
        // `checked` is the state after the click, so its inverse puts the old one back: a switch
        // that was on reports false and is set to true again. The blocker keeps this correction
        // from sending signals of its own, and it holds until onToggle has returned.
        const QSignalBlocker quiet(toggle);
        toggle->setChecked(!checked);
        if (onToggle) onToggle();
    });
    return toggle;
}

Spinner* DialogParts::buttonSpinner(QPushButton* button, const QColor& color) {
    auto* spinner = new Spinner(color, 18, button);
    // Not stored because the spinner owns it.
    new CentreInParent(spinner);
    spinner->hide();
    return spinner;
}

QLineEdit* DialogParts::searchField(QWidget* parent, const QString& name, const QString& hint) {
    auto* field = new QLineEdit(parent);
    field->setObjectName(name);
    field->setPlaceholderText(hint);
    field->setFixedHeight(36);
    field->addAction(searchIcon(field->devicePixelRatioF()), QLineEdit::LeadingPosition);
    field->setStyleSheet(QStringLiteral("QLineEdit{border:none;border-radius:8px;background:#F2F3F5;"
                                        "padding:0 10px;font-size:14px;color:#1A1A1A;}"));
    return field;
}

QListView* DialogParts::plainList(QWidget* parent, const QString& name) {
    auto* list = new QListView(parent);
    list->setObjectName(name);
    list->setFrameShape(QFrame::NoFrame);
    list->setStyleSheet(QStringLiteral("QListView{background:white;border:none;}"
                                       "QScrollBar:vertical{width:6px;background:transparent;margin:2px;}"
                                       "QScrollBar::handle:vertical{background:#D0D0D0;border-radius:3px;min-height:24px;}"
                                       "QScrollBar::add-line,QScrollBar::sub-line{height:0;}"
                                       "QScrollBar::add-page,QScrollBar::sub-page{background:transparent;}"));
    // Without tracking, move events arrive only while a button is held, and rows could not follow
    // a plain hover.
    list->setMouseTracking(true);
    list->setSelectionMode(QAbstractItemView::NoSelection);
    list->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    return list;
}

}  // namespace velora
