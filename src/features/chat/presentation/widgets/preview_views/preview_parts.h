#pragma once

#include "platform/clock/clock.h"

#include <QColor>
#include <QIcon>
#include <QObject>
#include <QPoint>

#include <functional>
#include <optional>

class QPainter;
class QRectF;
class QMouseEvent;

namespace velora {

// The line icons of the preview window, drawn at any size.
enum class PreviewIcon { play, pause, download, arrowLeft, arrowRight, brokenImage, error };
QIcon previewIcon(PreviewIcon kind, const QColor& color = Qt::white, int size = 28);
void paintPreviewIcon(QPainter& painter, PreviewIcon kind, const QRectF& box, const QColor& color);

// The failure view of the previews: an icon above a line of text, centred.
void paintPreviewFailure(QPainter& painter, const QRectF& area, PreviewIcon icon, const QString& text);
// A white ring: a share of it filled for a known `progress` (0-1), else a
// turning arc at `phase` degrees.
void paintPreviewRing(QPainter& painter, const QPointF& centre, std::optional<double> progress, int phase);

// Tap, long press (a hold of kLongPressMs without moving) and drag of the
// primary button, fed with a widget's mouse events.
class PressGesture : public QObject {
    Q_OBJECT
public:
    static constexpr int kLongPressMs = 500;
    static constexpr int kMoveSlop = 4;

    explicit PressGesture(QObject* parent) : QObject(parent) {}

    // True when the event belongs to the gesture.
    bool press(QMouseEvent* event);
    bool move(QMouseEvent* event);
    bool release(QMouseEvent* event);

Q_SIGNALS:
    void tapped();
    void longPressed();
    // The pointer moved by `delta` while held (after leaving the slop).
    void dragged(QPoint delta);

private:
    bool down_ = false;
    bool moved_ = false;
    bool fired_ = false;
    QPoint pressPos_;
    QPoint lastPos_;
    ClockTimer timer_;
};

}  // namespace velora
