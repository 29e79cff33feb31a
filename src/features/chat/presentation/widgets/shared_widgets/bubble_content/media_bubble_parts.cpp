/*
 * Holds what the chat's media widgets share: an overlay that paints through a callback, the choice
 * of state container, a watcher for upload progress and the painters of the grey boxes.
 */
#include "features/chat/presentation/widgets/shared_widgets/bubble_content/media_bubble_parts.h"

#include "features/chat/presentation/providers/chat_upload_progress.h"
#include "features/chat/presentation/widgets/shared_widgets/bubble_painters.h"
#include "platform/state/provider_container.h"

#include <QPainter>
#include <QPainterPath>
#include <QPointer>

namespace velora {

namespace {
const QColor kLightGrey{0xEE, 0xEE, 0xEE};
}

BubbleOverlayLayer::BubbleOverlayLayer(QWidget* parent, std::function<void(QPainter&, const QRectF&)> paint)
    : QWidget(parent), paint_(std::move(paint)) {
    setAttribute(Qt::WA_TransparentForMouseEvents);
}

void BubbleOverlayLayer::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    if (paint_) paint_(p, QRectF(rect()));
}

ProviderContainer* containerFor(const QWidget* view) {
    ProviderContainer* container = view ? ProviderContainer::of(view) : nullptr;
    return container ? container : ProviderContainer::root();
}

void watchUploadProgress(QWidget* view, const ChatMessage& message,
                         std::function<void(std::optional<int>)> onChange) {
    ProviderContainer* container = containerFor(view);
    // With no container or no message id there is nothing to watch: the callback hears "none" once
    // and nothing is registered.
    if (!container || message.msgId().isEmpty()) {
        onChange(std::nullopt);
        return;
    }
    const QString id = message.msgId();
    // An absent id becomes "none" here, which callers can tell apart from a progress of 0.
    auto entry = [id](ChatUploadProgress* progress) -> std::optional<int> {
        if (!progress || !progress->state().contains(id)) return std::nullopt;
        return progress->state().value(id);
    };
    // The callback holds copies of `entry` and `onChange`, because it is used long after this call
    // has returned.
    ChatUploadProgress* progress = container->watch(
        chatUploadProgressProvider, message.conversationID(), view,
        [entry, onChange](ChatUploadProgress* p) { onChange(entry(p)); });
    // This runs before the function returns, so whatever `onChange` uses must be ready when the
    // watch is set up.
    onChange(entry(progress));
}

void paintLightBox(QPainter& p, const QRectF& rect, qreal radius) {
    QPainterPath box;
    box.addRoundedRect(rect, radius, radius);
    p.fillPath(box, kLightGrey);
}

void paintIconBox(QPainter& p, const QRectF& rect, const QString& icon, int iconSize, qreal dpr, qreal radius) {
    paintLightBox(p, rect, radius);
    const QPixmap pixmap = messageIcon(icon, QSize(iconSize, iconSize), BubbleColors::secondaryText, dpr);
    // The icon is centred by its size in points: 40 points in a 150 × 150 box at the origin start
    // at (55, 55).
    p.drawPixmap(QPointF(rect.center().x() - iconSize / 2.0, rect.center().y() - iconSize / 2.0), pixmap);
}

}  // namespace velora
