/*
 * Shows a picture and its layers in a graphics scene whose coordinates are the picture's pixels,
 * and turns mouse, wheel and key events into panning, zooming or calls to the current tool. Layer
 * items point at the canvas's own image, so a new picture means new items, while a new layer list
 * reuses items by id. A flag remembers whether the view is fitted: fitting sets it, zooming or
 * panning clears it, and a resize fits again only while it is set.
 */
#include "shared/widgets/image_editor/editor_canvas.h"

#include <QGraphicsPixmapItem>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>

namespace velora {

namespace {
// Both limits also bind fitToView: a picture 40000 wide in a view 1000 wide would need about
// 0.024, gets 0.05 and is not shown whole.
constexpr qreal kMinZoom = 0.05;
constexpr qreal kMaxZoom = 16;
}  // namespace

// The item keeps only the pointer to `background`, so that image must outlive it. The region
// effect is computed from the pixels at this moment and does not follow later changes of the
// image.
LayerItem::LayerItem(PaintLayer layer, const QImage* background) : layer_(std::move(layer)), background_(background) {
    // Antialiased paths are costly to draw; each layer keeps its picture at
    // the current zoom.
    setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    refreshEffect();
}

void LayerItem::setLayer(PaintLayer layer) {
    prepareGeometryChange();
    // Compared before the move below overwrites the old layer. The effect depends on kind and path
    // alone, so a change of, say, opacity repaints without computing it again.
    const bool sameRegion = layer.kind == layer_.kind && layer.path == layer_.path;
    layer_ = std::move(layer);
    if (!sameRegion) refreshEffect();
    update();
}

void LayerItem::refreshEffect() {
    // Cleared first, so a layer that is no longer a region does not hold on to its old effect
    // picture.
    effect_ = {};
    if (layer_.isRegion() && background_)
        effect_ = regionEffect(layer_.kind, *background_, layer_.path.boundingRect().toAlignedRect());
}

QRectF LayerItem::boundingRect() const { return layer_.bounds(); }

QPainterPath LayerItem::shape() const { return layer_.visibleArea(); }

void LayerItem::paint(QPainter* painter, const QStyleOptionGraphicsItem*, QWidget*) {
    static const QImage none;
    paintLayer(*painter, layer_, background_ ? *background_ : none, layer_.isRegion() ? &effect_ : nullptr);
}

EditorCanvas::EditorCanvas(QWidget* parent) : QGraphicsView(parent), scene_(new QGraphicsScene(this)) {
    setObjectName(QStringLiteral("EditorCanvas"));
    setScene(scene_);
    setRenderHints(QPainter::Antialiasing | QPainter::SmoothPixmapTransform);
    // zoomBy keeps the point under the pointer in place itself; an anchor applied by the view as
    // well would move it twice.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setViewportUpdateMode(QGraphicsView::SmartViewportUpdate);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setFrameShape(QFrame::NoFrame);
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(false);
}

void EditorCanvas::setImage(const QImage& image) {
    image_ = image;
    for (LayerItem* item : std::as_const(items_)) delete item;
    items_.clear();
    layers_.clear();
    setPreview(std::nullopt);
    delete background_;
    background_ = scene_->addPixmap(QPixmap::fromImage(image_));
    background_->setTransformationMode(Qt::SmoothTransformation);
    // Scaling a large picture on every repaint costs a frame; the scaled
    // picture is kept until the zoom changes.
    background_->setCacheMode(QGraphicsItem::DeviceCoordinateCache);
    background_->setZValue(-1);
    // Room around the picture so that it can be dragged off the middle.
    const QRectF rect = QRectF(image_.rect());
    // The scene becomes three times the picture each way: 1000×800 gives a rectangle from (-1000,
    // -800) of size 3000×2400.
    scene_->setSceneRect(rect.adjusted(-rect.width(), -rect.height(), rect.width(), rect.height()));
    fitToView();
}

void EditorCanvas::replaceImage(const QImage& image) {
    // Must be read before image_ is overwritten. The empty preview below then puts the new image_
    // on the background item.
    const bool resized = image.size() != image_.size();
    image_ = image;
    setBackgroundPreview({});
    const QRectF rect = QRectF(image_.rect());
    scene_->setSceneRect(rect.adjusted(-rect.width(), -rect.height(), rect.width(), rect.height()));
    // Region layers take their pixels from the picture: their items start over.
    for (LayerItem* item : std::as_const(items_)) delete item;
    // With no items left to reuse, setLayers builds each one anew and so computes its effect from
    // the new pixels. It gets a copy because it assigns to layers_ itself.
    items_.clear();
    setLayers(QList<PaintLayer>(layers_));
    if (resized || fitted_) fitToView();
}

void EditorCanvas::setBackgroundPreview(const QImage& preview) {
    if (!background_) return;
    const QImage& shown = preview.isNull() ? image_ : preview;
    background_->setPixmap(QPixmap::fromImage(shown));
    // A preview of another size is scaled to cover the same scene area, so layers stay aligned:
    // 1000 pixels standing for 4000 are drawn at factor 4.
    background_->setTransform(shown.isNull() || shown.size() == image_.size()
                                  ? QTransform()
                                  : QTransform::fromScale(qreal(image_.width()) / shown.width(),
                                                          qreal(image_.height()) / shown.height()));
}

void EditorCanvas::setLayers(const QList<PaintLayer>& layers) {
    // Items that stay are taken out of items_ into `next`, so what is left in items_ at the end
    // belongs to removed layers and is deleted. This relies on ids being unique within the list.
    QHash<quint64, LayerItem*> next;
    qreal z = 0;
    for (const PaintLayer& layer : layers) {
        LayerItem* item = items_.take(layer.id);
        if (!item) {
            item = new LayerItem(layer, &image_);
            scene_->addItem(item);
        } else if (item->layer().path != layer.path || item->layer().erased != layer.erased ||
                   item->layer().pen != layer.pen || item->layer().fill != layer.fill ||
                   item->layer().opacity != layer.opacity || item->layer().kind != layer.kind ||
                   item->layer().content != layer.content || item->layer().placement != layer.placement) {
            // Reached only when something visible differs; an unchanged layer keeps its cached
            // drawing.
            item->setLayer(layer);
        }
        item->setZValue(z++);
        // Applied again on each call, so a hidden layer stays hidden when the list changes around
        // it.
        item->setVisible(layer.id != hiddenLayer_);
        next.insert(layer.id, item);
    }
    for (LayerItem* gone : std::as_const(items_)) delete gone;
    items_ = std::move(next);
    layers_ = layers;
    Q_EMIT layersChanged();
}

std::optional<quint64> EditorCanvas::layerAt(QPointF scenePoint) const {
    const QList<QGraphicsItem*> hits = scene_->items(scenePoint, Qt::IntersectsItemShape, Qt::DescendingOrder);
    for (QGraphicsItem* hit : hits) {
        // Hits come topmost first. The preview is no finished layer, and the background item is
        // passed over because it is not in items_.
        if (hit == preview_ || !hit->isVisible()) continue;
        for (auto it = items_.cbegin(); it != items_.cend(); ++it)
            if (it.value() == hit) return it.key();
    }
    return std::nullopt;
}

void EditorCanvas::setHiddenLayer(quint64 id) {
    hiddenLayer_ = id;
    for (auto it = items_.cbegin(); it != items_.cend(); ++it) it.value()->setVisible(it.key() != id);
}

void EditorCanvas::scrollContentsBy(int dx, int dy) {
    QGraphicsView::scrollContentsBy(dx, dy);
    Q_EMIT viewChanged();
}

QList<LayerItem*> EditorCanvas::layerItems() const {
    QList<LayerItem*> list;
    for (const PaintLayer& layer : layers_) list.append(items_.value(layer.id));
    return list;
}

void EditorCanvas::setPreview(const std::optional<PaintLayer>& layer) {
    if (!layer) {
        delete preview_;
        preview_ = nullptr;
        return;
    }
    if (!preview_) {
        preview_ = new LayerItem(*layer, &image_);
        preview_->setCacheMode(QGraphicsItem::NoCache);  // changes with every move
        preview_->setZValue(1e9);
        scene_->addItem(preview_);
    } else {
        preview_->setLayer(*layer);
    }
}

// One matrix entry is enough because the canvas only ever scales evenly, without rotation.
qreal EditorCanvas::zoom() const { return transform().m11(); }

void EditorCanvas::zoomBy(qreal factor, QPointF viewAnchor) {
    // The factor is worked out again from the clamped target, so the limits are met exactly: at
    // zoom 10 a factor of 2 becomes 1.6. At a limit nothing happens and the view stays fitted.
    const qreal target = std::clamp(zoom() * factor, kMinZoom, kMaxZoom);
    factor = target / zoom();
    if (qFuzzyCompare(factor, 1.0)) return;
    fitted_ = false;
    const QPointF sceneAnchor = mapToScene(viewAnchor.toPoint());
    scale(factor, factor);
    // The scene point was taken before scaling. If it lands at 260 while the pointer is at 200,
    // scrolling by 60 brings it back under the pointer.
    const QPointF moved = mapFromScene(sceneAnchor) - viewAnchor;
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + int(moved.x()));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + int(moved.y()));
    Q_EMIT viewChanged();
}

void EditorCanvas::fitToView() {
    fitted_ = true;
    if (image_.isNull()) return;
    resetTransform();
    const QRectF rect = QRectF(image_.rect());
    const qreal scaleToFit = std::min(viewport()->width() / rect.width(), viewport()->height() / rect.height());
    // Leaves a 5% margin and does not enlarge small pictures: 2000×1000 in a 1000×800 view gives
    // 0.5 × 0.95 = 0.475, while 100×100 stays at 1.
    const qreal factor = std::clamp(std::min<qreal>(scaleToFit * 0.95, 1.0), kMinZoom, kMaxZoom);
    scale(factor, factor);
    centerOn(rect.center());
    Q_EMIT viewChanged();
}

void EditorCanvas::resizeEvent(QResizeEvent* event) {
    QGraphicsView::resizeEvent(event);
    if (fitted_) fitToView();
    Q_EMIT viewChanged();
}

void EditorCanvas::mousePressEvent(QMouseEvent* event) {
    setFocus(Qt::MouseFocusReason);
    const bool left = event->button() == Qt::LeftButton;
    if (!left || spaceHeld_ || (tool_ && tool_->leftButtonPans()) || !tool_) {
        panning_ = true;
        lastPan_ = event->position().toPoint();
        viewport()->setCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    drawing_ = true;
    tool_->pressed(mapToScene(event->position().toPoint()));
    event->accept();
}

void EditorCanvas::mouseMoveEvent(QMouseEvent* event) {
    // Panning goes first: another button pressed during a stroke takes over the moves, and since
    // drawing_ stays set the stroke goes on after that button is released.
    if (panning_) {
        const QPoint delta = event->position().toPoint() - lastPan_;
        lastPan_ = event->position().toPoint();
        horizontalScrollBar()->setValue(horizontalScrollBar()->value() - delta.x());
        verticalScrollBar()->setValue(verticalScrollBar()->value() - delta.y());
        // Otherwise the next resize would centre the picture again and undo the drag.
        fitted_ = false;
    } else if (drawing_ && tool_) {
        tool_->moved(mapToScene(event->position().toPoint()));
    }
    event->accept();
}

void EditorCanvas::mouseReleaseEvent(QMouseEvent* event) {
    if (panning_) {
        panning_ = false;
        viewport()->unsetCursor();
    } else if (drawing_ && tool_) {
        drawing_ = false;
        tool_->released(mapToScene(event->position().toPoint()));
    }
    event->accept();
}

void EditorCanvas::mouseDoubleClickEvent(QMouseEvent* event) {
    // drawing_ is not set here, so the release that follows a double click does not reach the
    // tool. In the other cases it counts as a press, so a quick second click still pans.
    if (event->button() == Qt::LeftButton && tool_ && !spaceHeld_ && !tool_->leftButtonPans()) {
        tool_->doubleClicked(mapToScene(event->position().toPoint()));
        event->accept();
        return;
    }
    mousePressEvent(event);
}

void EditorCanvas::wheelEvent(QWheelEvent* event) {
    // One usual wheel notch is 120 units. The power makes small steps add up: two of 60 zoom as
    // much as one of 120, by 1.15.
    const qreal steps = event->angleDelta().y() / 120.0;
    if (steps != 0) zoomBy(std::pow(1.15, steps), event->position());
    event->accept();
}

void EditorCanvas::keyPressEvent(QKeyEvent* event) {
    // While a text is typed on the canvas, Space is a letter.
    if (event->key() == Qt::Key_Space && !scene_->focusItem()) {
        // Repeats are swallowed without touching the flag, here and on release, so holding Space
        // reads as one long press.
        if (!event->isAutoRepeat()) spaceHeld_ = true;
        event->accept();
        return;
    }
    QGraphicsView::keyPressEvent(event);
}

void EditorCanvas::keyReleaseEvent(QKeyEvent* event) {
    // A held Space is also let go here when a text item took the focus meanwhile; otherwise the
    // canvas would go on panning.
    if (event->key() == Qt::Key_Space && (spaceHeld_ || !scene_->focusItem())) {
        if (!event->isAutoRepeat()) spaceHeld_ = false;
        event->accept();
        return;
    }
    QGraphicsView::keyReleaseEvent(event);
}

}  // namespace velora
