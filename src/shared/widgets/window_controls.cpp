/*
 * Provides the title-bar buttons and the resize borders of a frameless window. The buttons carry
 * signs painted in code and act on whatever window holds them at the time of the click. An event
 * filter on that window keeps the maximise button in step with its state, however the state was
 * changed. The resize borders are separate: thin child widgets lie over the window's edges,
 * another event filter keeps them placed and on top, and a press on one starts a system resize.
 */
#include "shared/widgets/window_controls.h"

#include <QEvent>
#include <QHBoxLayout>
#include <QIcon>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QPolygonF>
#include <QPointer>
#include <QTimer>
#include <QToolButton>
#include <QWindow>

namespace velora {

namespace {
enum class Glyph { minimize, maximize, restore, close };

constexpr int kGlyph = 10;  // the drawn sign, in logical pixels

// Paints one sign centred in a 16×16 logical square. The pixmap holds device pixels, and its ratio
// is set before the painter starts, so the drawing below works in logical coordinates at any
// scale.
QPixmap glyphPixmap(Glyph glyph, const QColor& colour, qreal dpr) {
    const int side = 16;
    QPixmap pixmap(QSize(side, side) * dpr);
    pixmap.setDevicePixelRatio(dpr);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing, glyph == Glyph::close);
    QPen pen(colour, 1.0);
    pen.setCapStyle(Qt::SquareCap);
    p.setPen(pen);
    p.setBrush(Qt::NoBrush);
    // The half pixel puts a 1-wide line on pixel centres, which keeps it sharp without
    // antialiasing at ratio 1. Here o = (16 - 10) / 2 + 0.5 = 3.5 and the far end is 3.5 + 9 =
    // 12.5, so the sign covers pixels 3 to 12.
    const qreal o = (side - kGlyph) / 2.0 + 0.5;
    switch (glyph) {
    case Glyph::minimize:
        p.drawLine(QPointF(o, side / 2.0 + 0.5), QPointF(o + kGlyph - 1, side / 2.0 + 0.5));
        break;
    case Glyph::maximize:
        p.drawRect(QRectF(o, o, kGlyph - 1, kGlyph - 1));
        break;
    case Glyph::restore:
        // The front square runs from (3.5, 5.5) to (10.5, 12.5). The polyline adds only the part
        // of a second square, shifted 2 right and 2 up, that shows behind it: it starts on the
        // front square's top edge and ends on its right edge.
        p.drawRect(QRectF(o, o + 2, kGlyph - 3, kGlyph - 3));
        p.drawPolyline(QPolygonF({QPointF(o + 2, o + 2), QPointF(o + 2, o), QPointF(o + kGlyph - 1, o),
                                  QPointF(o + kGlyph - 1, o + kGlyph - 3), QPointF(o + kGlyph - 3, o + kGlyph - 3)}));
        break;
    case Glyph::close:
        pen.setWidthF(1.2);
        // The painter holds its own copy of the pen, so the new width counts only once the pen is
        // set again.
        p.setPen(pen);
        p.drawLine(QPointF(o, o), QPointF(o + kGlyph - 1, o + kGlyph - 1));
        p.drawLine(QPointF(o + kGlyph - 1, o), QPointF(o, o + kGlyph - 1));
        break;
    }
    return pixmap;
}

QIcon glyphIcon(Glyph glyph, qreal dpr) {
    QIcon icon;
    icon.addPixmap(glyphPixmap(glyph, QColor(0x1A, 0x1A, 0x1A), dpr), QIcon::Normal);
    // The Active picture appears while the mouse is over an auto-raise button. Close turns white
    // there to stand out on its red hover background; the other signs keep their dark colour.
    icon.addPixmap(glyphPixmap(glyph, glyph == Glyph::close ? QColor(Qt::white) : QColor(0x1A, 0x1A, 0x1A), dpr),
                   QIcon::Active);
    return icon;
}

QToolButton* controlButton(const char* name, const QString& tip, bool danger, QWidget* parent) {
    auto* button = new QToolButton(parent);
    button->setObjectName(QString::fromLatin1(name));
    button->setToolTip(tip);
    button->setAutoRaise(true);
    // A click on a title-bar button leaves the keyboard focus where it was, for example in a text
    // field.
    button->setFocusPolicy(Qt::NoFocus);
    button->setIconSize(QSize(16, 16));
    button->setStyleSheet(danger ? QStringLiteral("QToolButton{border:none;background:transparent;}"
                                                  "QToolButton:hover{background:#E81123;}"
                                                  "QToolButton:pressed{background:#C50F1F;}")
                                 : QStringLiteral("QToolButton{border:none;background:transparent;}"
                                                  "QToolButton:hover{background:rgba(0,0,0,20);}"
                                                  "QToolButton:pressed{background:rgba(0,0,0,36);}"));
    return button;
}

// One edge or corner of a frameless window: a press hands the resize to the window manager.
class ResizeGrip final : public QWidget {
public:
    ResizeGrip(Qt::Edges edges, QWidget* window) : QWidget(window), edges_(edges) {
        setObjectName(QStringLiteral("windowResizeGrip"));
        setAttribute(Qt::WA_NoSystemBackground);
        const bool horizontal = edges.testFlag(Qt::LeftEdge) || edges.testFlag(Qt::RightEdge);
        const bool vertical = edges.testFlag(Qt::TopEdge) || edges.testFlag(Qt::BottomEdge);
        if (horizontal && vertical) {
            // The top-left and bottom-right corners share the cursor that slopes down to the
            // right; the other two corners take its mirror image.
            const bool falling = edges == (Qt::TopEdge | Qt::LeftEdge) || edges == (Qt::BottomEdge | Qt::RightEdge);
            setCursor(falling ? Qt::SizeFDiagCursor : Qt::SizeBDiagCursor);
        } else {
            setCursor(horizontal ? Qt::SizeHorCursor : Qt::SizeVerCursor);
        }
    }
    Qt::Edges edges() const { return edges_; }

protected:
    void mousePressEvent(QMouseEvent* event) override {
        if (event->button() != Qt::LeftButton) return;
        // The native handle is null until the window has been created natively. Once the resize
        // has started, the grip does no geometry work of its own.
        if (QWindow* handle = window()->windowHandle()) handle->startSystemResize(edges_);
        event->accept();
    }

private:
    Qt::Edges edges_;
};

// Keeps the grips along the window's edges and above its content.
class ResizeEdges final : public QObject {
public:
    explicit ResizeEdges(QWidget* window) : QObject(window), window_(window) {
        const Qt::Edges all[] = {Qt::TopEdge,
                                 Qt::BottomEdge,
                                 Qt::LeftEdge,
                                 Qt::RightEdge,
                                 Qt::TopEdge | Qt::LeftEdge,
                                 Qt::TopEdge | Qt::RightEdge,
                                 Qt::BottomEdge | Qt::LeftEdge,
                                 Qt::BottomEdge | Qt::RightEdge};
        // The grips are children of the window, which deletes them. They are created before the
        // filter is installed, so their own ChildAdded events do not reach it.
        for (Qt::Edges e : all) grips_.append(new ResizeGrip(e, window));
        window->installEventFilter(this);
        place();
    }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == window_) {
            switch (event->type()) {
            case QEvent::Resize:
            case QEvent::WindowStateChange:
            case QEvent::Show:
                place();
                break;
            // A newly added child is stacked above its siblings and would cover the grips, so they
            // have to be raised again. With this object as the timer's context, a pending call is
            // dropped if the object is destroyed first.
            case QEvent::ChildAdded:
            case QEvent::LayoutRequest:
                // After whatever else raises itself on the same event.
                QTimer::singleShot(0, this, [this] { raiseAll(); });
                break;
            default:
                break;
            }
        }
        return QObject::eventFilter(watched, event);
    }

private:
    static constexpr int kEdge = 5;
    static constexpr int kCorner = 12;

    void raiseAll() {
        for (QWidget* grip : grips_) grip->raise();
    }

    // Gives corners 12×12 squares and sides 5-wide strips between them, so no two grips overlap in
    // a window of ordinary size. At 800×600 the left strip is (0, 12, 5, 576) and the bottom-right
    // corner is (788, 588, 12, 12). The grips are hidden while the window is maximised or full
    // screen.
    void place() {
        const int w = window_->width();
        const int h = window_->height();
        const bool free = !(window_->windowState() & (Qt::WindowMaximized | Qt::WindowFullScreen));
        for (auto* grip : grips_) {
            const Qt::Edges e = static_cast<ResizeGrip*>(grip)->edges();
            const bool left = e.testFlag(Qt::LeftEdge);
            const bool right = e.testFlag(Qt::RightEdge);
            const bool top = e.testFlag(Qt::TopEdge);
            const bool bottom = e.testFlag(Qt::BottomEdge);
            QRect r;
            if ((left || right) && (top || bottom))
                r = QRect(left ? 0 : w - kCorner, top ? 0 : h - kCorner, kCorner, kCorner);
            else if (left || right)
                r = QRect(left ? 0 : w - kEdge, kCorner, kEdge, h - 2 * kCorner);
            else
                r = QRect(kCorner, top ? 0 : h - kEdge, w - 2 * kCorner, kEdge);
            grip->setGeometry(r);
            grip->setVisible(free);
        }
        raiseAll();
    }

    QWidget* window_;
    QList<QWidget*> grips_;
};
}  // namespace

WindowControls::WindowControls(Buttons buttons, QWidget* parent) : QWidget(parent) {
    setObjectName(QStringLiteral("windowControls"));
    auto* row = new QHBoxLayout(this);
    row->setContentsMargins(0, 0, 0, 0);
    row->setSpacing(0);
    const qreal dpr = devicePixelRatioF();
    if (buttons.testFlag(minimizeButton)) {
        minimize_ = controlButton("windowMinimize", QStringLiteral("最小化"), false, this);
        minimize_->setIcon(glyphIcon(Glyph::minimize, dpr));
        connect(minimize_, &QToolButton::clicked, this, [this] { window()->showMinimized(); });
        row->addWidget(minimize_);
    }
    if (buttons.testFlag(maximizeButton)) {
        maximize_ = controlButton("windowMaximize", QStringLiteral("最大化"), false, this);
        connect(maximize_, &QToolButton::clicked, this, [this] { toggleMaximized(this); });
        row->addWidget(maximize_);
    }
    if (buttons.testFlag(closeButton)) {
        close_ = controlButton("windowClose", QStringLiteral("关闭"), true, this);
        close_->setIcon(glyphIcon(Glyph::close, dpr));
        // The window is looked up at the click, not captured here, so the button still works after
        // the bar moves to another window.
        connect(close_, &QToolButton::clicked, this, [this] { window()->close(); });
        row->addWidget(close_);
    }
    setButtonSize(46, 36);
    // Gives the maximise button its first icon, as none was set when it was created above.
    showMaximizeState();
}

void WindowControls::setButtonSize(int width, int height) {
    for (QToolButton* b : {minimize_, maximize_, close_})
        if (b) b->setFixedSize(width, height);
}

void WindowControls::toggleMaximized(QWidget* widget) {
    QWidget* top = widget ? widget->window() : nullptr;
    if (!top) return;
    if (top->isMaximized())
        top->showNormal();
    else
        top->showMaximized();
}

void WindowControls::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    // The window this bar stands in may change when the bar is re-parented.
    if (watched_ != window()) {
        // watched_ turns null by itself when the old window is destroyed, so the filter is removed
        // only from a window that still exists.
        if (watched_) watched_->removeEventFilter(this);
        watched_ = window();
        watched_->installEventFilter(this);
    }
    // The state may have changed while no filter was watching this window, so it is read afresh on
    // each show.
    showMaximizeState();
}

bool WindowControls::eventFilter(QObject* watched, QEvent* event) {
    if (watched == watched_ && event->type() == QEvent::WindowStateChange) showMaximizeState();
    return QWidget::eventFilter(watched, event);
}

void WindowControls::showMaximizeState() {
    if (!maximize_) return;
    const bool maximized = window()->isMaximized();
    maximize_->setIcon(glyphIcon(maximized ? Glyph::restore : Glyph::maximize, devicePixelRatioF()));
    maximize_->setToolTip(maximized ? QStringLiteral("还原") : QStringLiteral("最大化"));
}

void installResizeEdges(QWidget* window) {
    // The object name marks a window that already has its edges, so a repeated call adds no second
    // set. Null and child widgets are ignored.
    if (!window || !window->isWindow() || window->findChild<QObject*>(QStringLiteral("windowResizeEdges"))) return;
    auto* edges = new ResizeEdges(window);
    edges->setObjectName(QStringLiteral("windowResizeEdges"));
}

}  // namespace velora
