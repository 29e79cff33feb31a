#pragma once

#include "shared/widgets/image_editor/paint_layer.h"

#include <QGraphicsItem>
#include <QGraphicsView>
#include <QHash>
#include <QImage>
#include <QList>

#include <optional>

class QGraphicsPixmapItem;
class QGraphicsScene;

namespace velora {

// One layer on the canvas. A region keeps its pixelated or blurred picture.
class LayerItem : public QGraphicsItem {
public:
    LayerItem(PaintLayer layer, const QImage* background);

    const PaintLayer& layer() const { return layer_; }
    void setLayer(PaintLayer layer);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter* painter, const QStyleOptionGraphicsItem* option, QWidget* widget) override;

private:
    void refreshEffect();

    PaintLayer layer_;
    const QImage* background_;
    QImage effect_;
};

// What a tool does with the left button on the canvas (scene coordinates,
// those of the image).
class CanvasTool {
public:
    virtual ~CanvasTool() = default;
    virtual void pressed(QPointF point) = 0;
    virtual void moved(QPointF point) = 0;
    virtual void released(QPointF point) = 0;
    virtual void doubleClicked(QPointF point) { Q_UNUSED(point) }
    // Whether the left button moves the canvas (move-and-zoom mode).
    virtual bool leftButtonPans() const { return false; }
};

// The picture with its layers. The wheel zooms around the pointer; every
// button but the left one drags the canvas, and so does the left one while
// Space is held; otherwise the left button goes to the current tool.
class EditorCanvas : public QGraphicsView {
    Q_OBJECT
public:
    explicit EditorCanvas(QWidget* parent = nullptr);

    void setImage(const QImage& image);
    // Another picture under the same layers (an edit of the picture); the
    // view is fitted again when the size changes.
    void replaceImage(const QImage& image);
    // Shows `preview` stretched over the picture in its place until it is
    // called with a null image (a quick look at an edit in progress).
    void setBackgroundPreview(const QImage& preview);
    const QImage& image() const { return image_; }

    // Shows `layers` in this order (bottom first), reusing the items of
    // layers that stay.
    void setLayers(const QList<PaintLayer>& layers);
    const QList<PaintLayer>& layers() const { return layers_; }
    QList<LayerItem*> layerItems() const;

    // A layer being drawn, shown above the others (none: nothing).
    void setPreview(const std::optional<PaintLayer>& layer);

    void setTool(CanvasTool* tool) { tool_ = tool; }
    CanvasTool* tool() const { return tool_; }

    // The topmost layer whose drawn area holds `scenePoint`.
    std::optional<quint64> layerAt(QPointF scenePoint) const;
    // Hides one layer's item (a text while it is edited in place); 0 shows all.
    void setHiddenLayer(quint64 id);

    qreal zoom() const;
    void zoomBy(qreal factor, QPointF viewAnchor);
    // Shows the whole picture again and follows the window size.
    void fitToView();

Q_SIGNALS:
    // The shown layers changed.
    void layersChanged();
    // The view was scrolled, zoomed or resized.
    void viewChanged();

protected:
    void scrollContentsBy(int dx, int dy) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void keyReleaseEvent(QKeyEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;

private:
    QGraphicsScene* scene_;
    QGraphicsPixmapItem* background_ = nullptr;
    QImage image_;
    QList<PaintLayer> layers_;
    QHash<quint64, LayerItem*> items_;
    LayerItem* preview_ = nullptr;
    CanvasTool* tool_ = nullptr;
    quint64 hiddenLayer_ = 0;
    bool spaceHeld_ = false;
    bool panning_ = false;
    bool drawing_ = false;
    bool fitted_ = true;
    QPoint lastPan_;
};

}  // namespace velora
