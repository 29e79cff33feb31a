#pragma once

#include "domain/chat/chat_message.h"

#include <QRectF>
#include <QWidget>

#include <functional>
#include <optional>

class QPainter;

namespace velora {

class ProviderContainer;

// A layer that lets mouse events through and paints with `paint`: the
// overlays above a picture child.
class BubbleOverlayLayer : public QWidget {
public:
    BubbleOverlayLayer(QWidget* parent, std::function<void(QPainter&, const QRectF&)> paint);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    std::function<void(QPainter&, const QRectF&)> paint_;
};

// The state container of a message view: its window's, else the root one.
ProviderContainer* containerFor(const QWidget* view);

// Watches the message's entry in its conversation's upload map for as long as
// `view` lives; `onChange` gets the entry (none when absent) at once and at
// every change.
void watchUploadProgress(QWidget* view, const ChatMessage& message,
                         std::function<void(std::optional<int>)> onChange);

// The light grey box behind a picture still loading.
void paintLightBox(QPainter& painter, const QRectF& rect, qreal radius = 8);
// The light grey box with a centred icon of `iconSize` points.
void paintIconBox(QPainter& painter, const QRectF& rect, const QString& icon, int iconSize, qreal dpr,
                  qreal radius = 8);

}  // namespace velora
