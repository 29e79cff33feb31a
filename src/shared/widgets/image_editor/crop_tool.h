#pragma once

#include "shared/widgets/image_editor/editor_canvas.h"
#include "shared/widgets/image_editor/image_geometry.h"
#include "shared/widgets/image_editor/paint_layer.h"

#include <QImage>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QUndoStack>
#include <QGraphicsScene>

class QButtonGroup;
class QGraphicsScene;
class QWidget;

namespace velora {

class CropFrameItem;

// The crop and rotate tool ("裁剪/旋转"): turns and mirrors the whole
// picture and cuts a rectangle of it, freely or at a fixed ratio. While it is
// open the canvas shows the turned picture uncut, with the cut marked by a
// frame that can be moved and resized by its corners. Its history is its
// own; "完成" hands the new geometry to the editor as one step.
class CropTool : public QObject, public CanvasTool {
    Q_OBJECT
public:
    explicit CropTool(EditorCanvas* canvas, QObject* parent = nullptr);
    ~CropTool() override;

    QWidget* topBar() const { return topBar_; }
    QWidget* panel() const { return panel_; }

    // Starts from `geometry` of `picture` (the edited picture before any
    // turn or cut) with the editor's layers in its current coordinates.
    void start(const QImage& picture, const ImageGeometry& geometry, const QList<PaintLayer>& layers);
    void stop();

    const ImageGeometry& geometry() const { return geometry_; }
    // The crop in the turned picture's coordinates.
    QRect crop() const;
    // The place in cropRatios() of the chosen ratio.
    int ratio() const { return ratio_; }
    QUndoStack& undoStack() { return undo_; }

    void rotate();
    void flip();
    void setRatio(int index);
    void reset();
    // Sets the cut directly (clipped to the picture and held to the ratio).
    void setCrop(const QRect& crop);

    void pressed(QPointF point) override;
    void moved(QPointF point) override;
    void released(QPointF point) override;

Q_SIGNALS:
    void closeRequested();
    void finished(const ImageGeometry& geometry);

private:
    enum class Drag { none, move, topLeft, topRight, bottomLeft, bottomRight };

    void buildTopBar();
    void buildPanel();
    void push(const ImageGeometry& next, const QString& text);
    void show(const ImageGeometry& geometry);
    QSize orientedPictureSize() const;
    std::optional<qreal> lockedRatio() const;
    QRect resized(Drag corner, QPointF point) const;

    EditorCanvas* canvas_;
    QPointer<QWidget> topBar_;
    QPointer<QWidget> panel_;
    QWidget* ratioRow_ = nullptr;
    QButtonGroup* ratioButtons_ = nullptr;
    CropFrameItem* frame_ = nullptr;
    QPointer<QGraphicsScene> frameScene_;

    QUndoStack undo_;
    QImage picture_;
    ImageGeometry startGeometry_;
    QList<PaintLayer> startLayers_;
    ImageGeometry geometry_;
    ImageGeometry shownOrientation_;
    bool showing_ = false;
    int ratio_ = 0;
    Drag drag_ = Drag::none;
    QPointF dragFrom_;
    QRect dragStart_;
};

}  // namespace velora
