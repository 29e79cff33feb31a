/*
 * Opens a dark action menu beside a message bubble on a right press and lets one menu at a time be
 * current in a window. A manager stored on the window filters presses for the whole application,
 * closes the open menu on an outside press and hands presses inside a bubble to its wrapper. The
 * wrapper refreshes its items, registers with the manager, computes a position and creates the
 * overlay as a child of the window. Entry taps, outside presses, Escape and the manager's own
 * close call lead back to dismissMenu, which clears the selection snapshot and removes the
 * overlay.
 */
#include "features/chat/presentation/widgets/shared_widgets/message_action_menu.h"

#include "features/chat/presentation/widgets/shared_widgets/text_selection_record.h"
#include "platform/clock/clock.h"
#include "shared/services/escape_interceptor.h"
#include "shared/widgets/shell_assets.h"

#include <QApplication>
#include <QFontMetrics>
#include <QGraphicsDropShadowEffect>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariant>

#include <cmath>

namespace velora {

namespace {
// The window's dynamic property under which its manager is stored and found again.
constexpr char kManagerProperty[] = "velora_messageMenuManager";
constexpr int kPerRow = 5;
constexpr int kEntryWidth = 56;
constexpr int kEntryHeight = 56;
constexpr int kLabelWidth = 48;
constexpr int kIconSize = 18;
constexpr int kPadding = 12;
constexpr int kRowGap = 12;
constexpr int kArrowWidth = 16;
constexpr int kArrowHeight = 8;
// Must match the grid: five entries of 56 plus a padding of 12 on both sides make 304.
constexpr int kMenuWidth = 304;
const QColor kPanelColour(0xFF1F1F1Fu);

QFont labelFont() {
    QFont f;
    f.setFamilies({QStringLiteral("Noto Sans CJK SC"), QStringLiteral("NotoSansSC"), QStringLiteral("Noto Sans SC")});
    f.setPixelSize(12);
    return f;
}

// One entry: the white icon over its label, with a rounded press highlight.
class MenuEntry : public QWidget {
public:
    MenuEntry(MessageActionMenuItem item, std::function<void()> chosen, QWidget* parent)
        : QWidget(parent), item_(std::move(item)), chosen_(std::move(chosen)) {
        setFixedSize(kEntryWidth, kEntryHeight);
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
        setToolTip(item_.label);
        setObjectName(QStringLiteral("menuEntry"));
        setAccessibleName(item_.label);
    }
    const QString& label() const { return item_.label; }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        if (pressed_ || underMouse()) {
            p.setPen(Qt::NoPen);
            p.setBrush(QColor(255, 255, 255, pressed_ ? 46 : 26));
            p.drawRoundedRect(QRectF(rect()), 8, 8);
        }
        const QRect iconRect((width() - kIconSize) / 2, 7, kIconSize, kIconSize);
        const qreal dpr = devicePixelRatioF();
        QPixmap icon;
        // The named asset comes first; the item's QIcon is used only when there is no asset or it
        // gives no pixmap.
        if (item_.iconAsset) icon = assetPixmap(*item_.iconAsset, iconRect.size(), dpr, QColor(Qt::white));
        if (icon.isNull() && !item_.icon.isNull()) icon = tinted(item_.icon.pixmap(iconRect.size(), dpr));
        if (!icon.isNull()) p.drawPixmap(iconRect, icon);
        p.setFont(labelFont());
        p.setPen(Qt::white);
        // QRect's bottom() is the last row inside the rect, hence the + 1: the icon covers 7 to
        // 24, so the label starts at 31, six pixels below it.
        const QRect labelRect((width() - kLabelWidth) / 2, iconRect.bottom() + 1 + 6, kLabelWidth, 18);
        const QString text = QFontMetrics(labelFont()).elidedText(item_.label, Qt::ElideRight, kLabelWidth);
        p.drawText(labelRect, Qt::AlignHCenter | Qt::AlignTop | Qt::TextSingleLine, text);
    }
    void mousePressEvent(QMouseEvent* e) override {
        pressed_ = e->button() == Qt::LeftButton;
        update();
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A tap counts only if the left button went down on this entry and comes up inside it, so
        // dragging off the entry cancels the choice.
        const bool chosen = pressed_ && e->button() == Qt::LeftButton && rect().contains(e->position().toPoint());
        pressed_ = false;
        update();
        if (chosen) chosen_();
    }

private:
    // Paints white through the pixmap's own alpha: SourceIn keeps the shape and replaces its
    // colours. The pixmap is taken by value, so painting on it leaves the caller's copy as it was.
    static QPixmap tinted(QPixmap pixmap) {
        QPainter p(&pixmap);
        p.setCompositionMode(QPainter::CompositionMode_SourceIn);
        p.fillRect(pixmap.rect(), Qt::white);
        return pixmap;
    }
    MessageActionMenuItem item_;
    std::function<void()> chosen_;
    bool pressed_ = false;
};
}  // namespace

// Rounds up to whole rows: 5 items give 1 row, 6 give 2, none give 0.
int menuRows(int itemCount) { return (itemCount + kPerRow - 1) / kPerRow; }

// The height used for choosing a position, not the one drawn. One row is estimated at 104 while
// the overlay is 88 high; two rows give 196 against 156.
double estimatedMenuHeight(int itemCount) {
    const int rows = menuRows(itemCount);
    return 80.0 * rows + 24 + 12.0 * (rows - 1);
}

// Prefers the space under the bubble, then the space over it, and otherwise places the menu at the
// pointer, pushed up if it would pass the lower margin. With an overlay 800 high, a bubble ending
// at 600 and five items, the 200 left below exceed the needed 112, so the top is 613. Either left
// or right is set, never both.
MenuPosition calculateMenuPosition(const QSizeF& overlay, const QRectF& bubble, std::optional<QPointF> pointer,
                                   int itemCount) {
    const double W = overlay.width();
    const double H = overlay.height();
    const double T = bubble.top();
    const double B = T + bubble.height();
    const double M = estimatedMenuHeight(itemCount);
    MenuPosition pos;
    if (H - B >= M + 8) {
        pos.top = B + 13;
    } else if (T >= M + 8) {
        pos.top = T - M - 8 + 56;
        pos.above = true;
    } else {
        const double py = pointer.value_or(QPointF()).y();
        pos.top = py + 8 + M > H - 8 ? H - M - 8 : py + 8;
    }
    // An overlay too narrow for the menu and its margins keeps it at the left.
    if (W < kMenuWidth + 16) {
        pos.left = 8;
        return pos;
    }
    // Centres the menu on the bubble within margins of 8. The early return above guarantees a
    // width of at least 320, which keeps the clamp's upper bound from falling below its lower one.
    // With a width of 800 and a bubble centre at 690, 538 is clamped to 488; that is past 480, so
    // the menu is anchored to the right edge instead.
    const double held = std::clamp(bubble.left() + bubble.width() / 2 - kMenuWidth / 2.0, 8.0, W - 312);
    if (held >= W - 320)
        pos.right = 8;
    else
        pos.left = held;
    return pos;
}

// The menu shown in the window: the panel with its grid and the arrow
// towards the bubble.
class MessageMenuOverlay : public QWidget {
public:
    MessageMenuOverlay(const QList<MessageActionMenuItem>& items, bool above, std::function<void()> close,
                       QWidget* window)
        : QWidget(window), above_(above) {
        setObjectName(QStringLiteral("messageMenuOverlay"));
        setAttribute(Qt::WA_NoMousePropagation);
        auto* column = new QVBoxLayout(this);
        // The side that carries the arrow gets its height as extra margin, so the entries stay
        // inside the panel.
        column->setContentsMargins(kPadding, kPadding + (above ? 0 : kArrowHeight), kPadding,
                                   kPadding + (above ? kArrowHeight : 0));
        column->setSpacing(kRowGap);
        for (int r = 0; r < menuRows(int(items.size())); ++r) {
            auto* row = new QHBoxLayout;
            row->setContentsMargins(0, 0, 0, 0);
            row->setSpacing(0);
            for (int i = r * kPerRow; i < qMin(int(items.size()), r * kPerRow + kPerRow); ++i) {
                const auto onTap = items[i].onTap;
                row->addWidget(new MenuEntry(items[i], [onTap, close] {
                    // The action runs before the close, because closing clears the selection
                    // snapshot that an entry may still need.
                    if (onTap) onTap();
                    close();
                }, this));
            }
            // Keeps the entries of a short last row at the left instead of spreading them.
            row->addStretch(1);
            column->addLayout(row);
        }
        const int rows = menuRows(int(items.size()));
        // The arrow's height is included on either side: six items make two rows and 24 + 112 + 12
        // + 8 = 156.
        setFixedSize(kMenuWidth, 2 * kPadding + rows * kEntryHeight + (rows - 1) * kRowGap + kArrowHeight);
        auto* shadow = new QGraphicsDropShadowEffect(this);
        shadow->setColor(QColor(0, 0, 0, 64));
        shadow->setOffset(0, 4);
        shadow->setBlurRadius(16);
        setGraphicsEffect(shadow);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(kPanelColour);
        const QRectF panel(0, above_ ? 0 : kArrowHeight, width(), height() - kArrowHeight);
        p.drawRoundedRect(panel, 12, 12);
        // The arrow: a 16 × 8 triangle centred under or over the panel.
        const qreal cx = width() / 2.0;
        QPainterPath arrow;
        if (above_) {
            arrow.moveTo(cx - kArrowWidth / 2.0, panel.bottom());
            arrow.lineTo(cx + kArrowWidth / 2.0, panel.bottom());
            arrow.lineTo(cx, panel.bottom() + kArrowHeight);
        } else {
            arrow.moveTo(cx - kArrowWidth / 2.0, kArrowHeight);
            arrow.lineTo(cx + kArrowWidth / 2.0, kArrowHeight);
            arrow.lineTo(cx, 0);
        }
        arrow.closeSubpath();
        p.drawPath(arrow);
    }
    // Accepts presses that land between the entries, so they end at the menu.
    void mousePressEvent(QMouseEvent* e) override { e->accept(); }

private:
    bool above_;
};

// The filter sits on the application, since presses are delivered to the child widgets and not to
// the window itself. Being the window's child, the manager is destroyed with it.
MessageMenuManager::MessageMenuManager(QWidget* window) : QObject(window), window_(window) {
    qApp->installEventFilter(this);
}

// Finds the manager of the context's window, creating it on first use. The cast relies on this
// function being the one that fills the property, so nothing else may store another object under
// that name.
MessageMenuManager* MessageMenuManager::of(QWidget* context) {
    if (!context) return nullptr;
    QWidget* window = context->window();
    if (auto* held = window->property(kManagerProperty).value<QObject*>()) return static_cast<MessageMenuManager*>(held);
    auto* manager = new MessageMenuManager(window);
    window->setProperty(kManagerProperty, QVariant::fromValue<QObject*>(manager));
    return manager;
}

void MessageMenuManager::registerMenu(QObject* owner, std::function<void()> close) {
    if (close_) {
        // The old callback is moved out and the owner cleared before it runs. The old menu's own
        // unregister then finds no matching owner and returns, so a switch between menus does not
        // announce a close in between.
        auto previous = std::move(close_);
        close_ = nullptr;
        owner_ = nullptr;
        previous();
    }
    owner_ = owner;
    close_ = std::move(close);
    const QPointer<MessageMenuManager> self(this);
    // Answers true only when it closed a menu. The callback is moved to a local first because
    // forgetMenu clears the member, and the guarded pointer covers a call after the manager is
    // gone.
    releaseEscape_ = EscapeInterceptor::registerInterceptor([self] {
        if (!self || !self->close_) return false;
        auto close = std::move(self->close_);
        self->forgetMenu();
        close();
        return true;
    });
    Q_EMIT menuOpened();
}

void MessageMenuManager::unregister(QObject* owner) {
    // A menu that has already been replaced must not clear the entry of the one that took its
    // place.
    if (owner_ != owner) return;
    forgetMenu();
}

void MessageMenuManager::forgetMenu() {
    // Read before the fields are cleared, so that menuClosed is emitted only when something was
    // held and a repeated call stays silent.
    const bool wasOpen = owner_ || close_ || releaseEscape_;
    owner_ = nullptr;
    close_ = nullptr;
    // The member is emptied before the release function runs, so a nested call cannot release
    // twice.
    if (releaseEscape_) std::exchange(releaseEscape_, nullptr)();
    if (wasOpen) Q_EMIT menuClosed();
}

void MessageMenuManager::markMenuShown() { shownAt_ = Clock::instance().nowMs(); }

void MessageMenuManager::closeCurrentMenu() {
    if (!close_) return;
    // A close request that comes within the grace period after the menu was shown is ignored and
    // the menu stays open.
    if (shownAt_ && Clock::instance().nowMs() - *shownAt_ < kGraceMs) return;
    // Forgetting the menu before calling back makes the menu's later unregister a no-op, so
    // menuClosed is emitted once.
    auto close = std::move(close_);
    forgetMenu();
    close();
}

// Sees every press in the window before its target: a press outside the open
// menu closes it and goes on; a press in a wrapped bubble reaches its menu.
bool MessageMenuManager::eventFilter(QObject* watched, QEvent* event) {
    if (event->type() != QEvent::MouseButtonPress && event->type() != QEvent::MouseButtonDblClick) return false;
    auto* target = qobject_cast<QWidget*>(watched);
    // The filter sees events for the whole application; those of other windows and of objects that
    // are not widgets are passed on untouched.
    if (!target || !window_ || target->window() != window_) return false;
    auto* press = static_cast<QMouseEvent*>(event);
    // An ignored press travels up to the parents as a copy; it counts once.
    const PressKey key{press->timestamp(), press->button(), press->globalPosition()};
    if (lastPress_ == key) return false;
    lastPress_ = key;

    if (auto* open = qobject_cast<MessageActionMenu*>(owner_.data())) {
        QWidget* shown = open->overlay();
        // The overlay is a child of the window and not of the bubble, so it has to be tested
        // separately with all its entries.
        const bool inside = shown && (shown == target || shown->isAncestorOf(target));
        if (!inside && (press->buttons() & (Qt::LeftButton | Qt::RightButton))) open->runOutsideTap();
    }
    for (QWidget* w = target; w && w != window_; w = w->parentWidget()) {
        // The nearest enclosing menu decides; if it returns true, the press is swallowed and does
        // not reach its target.
        if (auto* menu = qobject_cast<MessageActionMenu*>(w)) return menu->onPointerDown(press);
    }
    return false;
}

MessageActionMenu::MessageActionMenu(QList<MessageActionMenuItem> items, std::function<void()> onOutsideTap,
                                     QWidget* child, bool useGestureRecognizer, bool enabled, QWidget* parent)
    : QWidget(parent),
      items_(std::move(items)),
      onOutsideTap_(std::move(onOutsideTap)),
      child_(child),
      useGestureRecognizer_(useGestureRecognizer),
      enabled_(enabled) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    if (child_) layout->addWidget(child_);
}

// The overlay belongs to the window and would stay on screen after its menu is destroyed unless it
// is removed here.
MessageActionMenu::~MessageActionMenu() { removeOverlay(); }

QWidget* MessageActionMenu::overlay() const { return overlay_.data(); }

// Presses reach the menu through its window's manager, which must exist
// before the first one.
void MessageActionMenu::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    manager_ = MessageMenuManager::of(this);
}

// The manager's filter sees presses anywhere in the window; it hands this
// menu those inside its bubble.
bool MessageActionMenu::onPointerDown(const QMouseEvent* event) {
    if (!(event->buttons() & Qt::RightButton)) return false;
    handleLongPress(mapTo(window(), event->position()));
    // The flag alone decides whether the press is consumed, even if the menu is disabled or has no
    // items.
    return useGestureRecognizer_;
}

void MessageActionMenu::handleLongPress(const QPointF& windowPos) {
    if (!enabled_) return;
    // With a source set, the items are fetched anew for each request, so the menu reflects the
    // message's present state.
    if (source_) items_ = source_();
    if (items_.isEmpty()) return;
    // An open menu is closed first and reopened at the new position from the event loop. By then
    // the row may be gone or hidden, hence both checks; this second opening takes no selection
    // snapshot.
    if (visible_) {
        dismissMenu();
        QPointer<MessageActionMenu> self(this);
        QTimer::singleShot(0, this, [self, windowPos] {
            if (self && self->isVisible()) self->showMenu(windowPos, false);
        });
        return;
    }
    showMenu(windowPos, true);
}

void MessageActionMenu::showMenu(const QPointF& windowPos, bool snapshot) {
    if (items_.isEmpty()) return;
    if (visible_) {
        dismissMenu();
        return;
    }
    manager_ = MessageMenuManager::of(this);
    MessageMenuManager* manager = manager_;
    // Any other open menu closes (and clears its snapshot) before this one
    // freezes the selection for its copy entry.
    manager->registerMenu(this, [this] { dismissMenu(); });
    if (snapshot) {
        if (TextSelectionRecord* record = TextSelectionRecord::of(this)) record->takeSnapshot();
    }
    pointer_ = windowPos;
    active_ = true;
    manager->markMenuShown();

    QWidget* win = window();
    const QRectF bubble(mapTo(win, QPoint(0, 0)), QSizeF(size()));
    position_ = calculateMenuPosition(QSizeF(win->size()), bubble, pointer_, int(items_.size()));

    if (overlay_) overlay_->deleteLater();
    QPointer<MessageActionMenu> self(this);
    auto* shown = new MessageMenuOverlay(items_, position_->above, [self] {
        if (self) self->dismissMenu();
    }, win);
    // A right anchor is turned into a left coordinate: in a window 800 wide, a right of 8 gives
    // 800 - 8 - 304 = 488.
    const double left = position_->left ? *position_->left : win->width() - *position_->right - kMenuWidth;
    shown->move(int(std::lround(left)), int(std::lround(position_->top)));
    shown->show();
    shown->raise();
    overlay_ = shown;
    visible_ = true;
}

void MessageActionMenu::runOutsideTap() {
    // The callback runs while the menu is still open and its snapshot still held; dismissal
    // follows.
    if (onOutsideTap_) onOutsideTap_();
    dismissMenu();
}

// Clears the snapshot even when no overlay is visible, so this can be called in any state.
void MessageActionMenu::dismissMenu() {
    active_ = false;
    if (TextSelectionRecord* record = TextSelectionRecord::of(this)) record->clearSnapshot();
    if (visible_) removeOverlay();
}

void MessageActionMenu::removeOverlay() {
    if (overlay_) {
        // Hidden at once but deleted later, because the call may come from an entry's own mouse
        // release, which is still running inside the overlay.
        overlay_->hide();
        overlay_->deleteLater();
    }
    overlay_ = nullptr;
    visible_ = false;
    active_ = false;
    if (manager_) manager_->unregister(this);
}

}  // namespace velora
