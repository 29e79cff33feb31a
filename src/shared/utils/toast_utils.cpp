/*
 * Shows a dark text label over a window and takes it away after two seconds. Both public show
 * functions lead to one helper, which finds the window's slot, cancels its timer, drops the
 * previous label and starts a new label with a new timer. The slot is a child of the window found
 * through a dynamic property. It refers to the label weakly, because the label is also the
 * window's child and can be destroyed with it.
 */
#include "shared/utils/toast_utils.h"

#include "platform/clock/clock.h"

#include <QEvent>
#include <QFontMetrics>
#include <QLabel>
#include <QPointer>
#include <QTimer>

namespace velora {

namespace {
constexpr auto kToastDuration = std::chrono::milliseconds(2000);
const char* const kSlotProperty = "_velora_toast_slot";

class ToastLabel : public QLabel {
public:
    ToastLabel(QWidget* window, const QString& text, bool bottom)
        : QLabel(window), bottom_(bottom) {
        setObjectName(QStringLiteral("velora_toast"));
        setTextFormat(Qt::PlainText);
        setText(text);
        // place() may replace the visible text by a shortened one; currentText() reads the whole
        // text from this property.
        setProperty("fullText", text);
        setWordWrap(true);
        setAlignment(Qt::AlignCenter);
        // Clicks reach the widgets underneath while the toast is up.
        setAttribute(Qt::WA_TransparentForMouseEvents);
        QFont f = font();
        f.setPixelSize(bottom ? 14 : 16);
        setFont(f);
        setStyleSheet(QStringLiteral("QLabel{background-color: rgba(0,0,0,178); color: white; border-radius: 8px;"
                                     "padding: %1px 24px;}")
                          .arg(bottom ? 12 : 16));
        // A child is not told when its parent is resized, so the label watches the window and
        // places itself again.
        window->installEventFilter(this);
        place();
    }

    ~ToastLabel() override {
        if (parent()) parent()->removeEventFilter(this);
    }

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (watched == parent() && event->type() == QEvent::Resize) place();
        return QLabel::eventFilter(watched, event);
    }

    void place() {
        // The style sheet's padding and font in effect before the box is
        // measured: under an application style sheet they come only with
        // polishing, and a box measured without them cuts the text off.
        ensurePolished();
        auto* w = parentWidget();
        // Leaves 40 pixels free on either side; a window narrower than 80 gives 0 instead of a
        // negative width.
        const int maxWidth = std::max(0, w->width() - 80);
        const int maxLines = bottom_ ? 2 : 3;
        // Elide to the allowed number of lines.
        const QFontMetrics fm(font());
        // 48 is the style sheet's horizontal padding, 24 on each side. It is used again for the
        // box width below, so all three have to change together.
        const int innerWidth = std::max(1, maxWidth - 48);
        QString shown = text();
        // The huge height puts no limit on the wrapping, so the result tells how tall the whole
        // text would be.
        const QRect full = fm.boundingRect(QRect(0, 0, innerWidth, 100000), Qt::TextWordWrap, shown);
        if (full.height() > fm.lineSpacing() * maxLines) {
            // Drops one unit at a time and measures with the ellipsis included, since that can
            // itself cause another line. Stopping at one unit ends the loop even when nothing
            // fits.
            while (shown.size() > 1 &&
                   fm.boundingRect(QRect(0, 0, innerWidth, 100000), Qt::TextWordWrap, shown + QStringLiteral("…"))
                           .height() > fm.lineSpacing() * maxLines) {
                shown.chop(1);
            }
            setText(shown + QStringLiteral("…"));
        }
        // As wide as the text on one line (plus the padding), at most the
        // allowed width; the height follows from the wrapping at that width.
        // (adjustSize would let word wrapping pick a needlessly narrow box.)
        setMaximumWidth(maxWidth);
        // A text 100 pixels wide gives a box of 150, with 2 pixels to spare against rounding,
        // unless the window allows less.
        const int boxWidth = std::min(maxWidth, fm.horizontalAdvance(text()) + 48 + 2);
        resize(boxWidth, heightForWidth(boxWidth));
        const int x = (w->width() - width()) / 2;
        // The bottom toast has its lower edge at 85% of the window's height, the centre one its
        // upper edge at 40%. In a window 1000 high, a toast of 50 starts at 800 or at 400.
        const int y = bottom_ ? static_cast<int>(w->height() * 0.85) - height() : static_cast<int>(w->height() * 0.4);
        move(x, y);
        raise();
    }

private:
    bool bottom_;
};

struct Slot : QObject {
    QPointer<QWidget> current;
    ClockTimer timer;
};

// Makes the slot on first use, so merely asking for the current toast also leaves an empty one on
// the window. The property is set only here, and to a Slot, which is what makes the static_cast
// valid.
Slot* slotOf(QWidget* context) {
    if (!context) return nullptr;
    QWidget* window = context->window();
    auto* held = window->property(kSlotProperty).value<QObject*>();
    if (held) return static_cast<Slot*>(held);
    auto* slot = new Slot;
    slot->setParent(window);
    window->setProperty(kSlotProperty, QVariant::fromValue<QObject*>(slot));
    return slot;
}

void show(QWidget* context, const QString& text, bool bottom) {
    Slot* slot = slotOf(context);
    if (!slot) return;
    slot->timer.cancel();
    if (slot->current) {
        // Hidden at once because deleteLater waits for the event loop, and the old and new toast
        // would otherwise overlap until then.
        slot->current->hide();
        slot->current->deleteLater();
    }
    QWidget* window = context->window();
    auto* toast = new ToastLabel(window, text, bottom);
    slot->current = toast;
    toast->show();
    QPointer<QWidget> entry(toast);
    QPointer<Slot> guard(slot);
    // The callback holds weak pointers, as the window may be gone when it runs. It clears the slot
    // only if that still refers to this label, so a newer toast is left alone.
    slot->timer = Clock::instance().singleShot(kToastDuration, slot, [guard, entry]() {
        if (guard && guard->current == entry) guard->current = nullptr;
        if (entry) {
            entry->hide();
            entry->deleteLater();
        }
    });
}
}  // namespace

void ToastUtils::showCenterToast(QWidget* context, const QString& text) { show(context, text, false); }
void ToastUtils::showBottomToast(QWidget* context, const QString& text) { show(context, text, true); }

QWidget* ToastUtils::currentToast(QWidget* context) {
    Slot* slot = slotOf(context);
    return slot ? slot->current.data() : nullptr;
}

QString ToastUtils::currentText(QWidget* context) {
    // With no toast the cast yields null and the result is an empty string.
    auto* label = qobject_cast<QLabel*>(currentToast(context));
    return label ? label->property("fullText").toString() : QString();
}

}  // namespace velora
