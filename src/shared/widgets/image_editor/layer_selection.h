#pragma once

#include "shared/widgets/image_editor/editor_canvas.h"
#include "shared/widgets/image_editor/paint_layer.h"

#include <QList>
#include <QObject>
#include <QPointF>
#include <QPointer>
#include <QString>

#include <optional>

class QGraphicsPolygonItem;
class QGraphicsScene;
class QToolButton;
class QWidget;

namespace velora {

// Where an order change puts a layer among the others.
enum class LayerOrder { forward, backward, front, back };

// The layers with `id` moved one step up or down, or to the top or bottom
// (later layers are drawn above earlier ones). Unchanged when it is already
// there or absent.
QList<PaintLayer> reorderLayer(const QList<PaintLayer>& layers, quint64 id, LayerOrder order);
// The layers with a copy of `id`, `offset` away from it, right above it;
// `copyId` receives the copy's id (0 when `id` is absent).
QList<PaintLayer> duplicateLayer(const QList<PaintLayer>& layers, quint64 id, QPointF offset, quint64* copyId = nullptr);
// The layers with `id` carried by `transform`.
QList<PaintLayer> transformLayer(const QList<PaintLayer>& layers, quint64 id, const QTransform& transform);

// The main page's work with the left button: a click selects the layer under
// it and a drag moves it. The selected layer gets a frame with its handles
// ("删除", "编辑", "旋转和缩放") at its corners and a floating tool bar; both
// follow the layer and the view, and the bar stays inside the view. Every
// change goes out as one step through `changed`.
class LayerSelection : public QObject, public CanvasTool {
    Q_OBJECT
public:
    explicit LayerSelection(EditorCanvas* canvas, QObject* parent = nullptr);
    ~LayerSelection() override;

    std::optional<quint64> selected() const { return selected_; }
    void select(std::optional<quint64> id);
    // The selected layer as the canvas shows it.
    std::optional<PaintLayer> selectedLayer() const;

    QWidget* toolBar() const { return toolBar_; }

    void removeSelected();
    void duplicateSelected();
    void reorderSelected(LayerOrder order);
    void editSelected();

    void pressed(QPointF point) override;
    void moved(QPointF point) override;
    void released(QPointF point) override;

Q_SIGNALS:
    // One step: the layers before and after it (the canvas shows `after`).
    void changed(const QList<PaintLayer>& before, const QList<PaintLayer>& after, const QString& text);
    // "编辑" on a layer.
    void editRequested(const PaintLayer& layer);

private:
    enum class Drag { none, move, rotateScale };

    QToolButton* handle(const QString& glyph, const QString& label, const QString& name);
    void commit(const QList<PaintLayer>& after, const QString& text);
    void follow();
    bool eventFilter(QObject* watched, QEvent* event) override;

    EditorCanvas* canvas_;
    // The frame belongs to the scene, which may go first.
    QPointer<QGraphicsScene> scene_;
    QGraphicsPolygonItem* frame_ = nullptr;
    QPointer<QWidget> toolBar_;
    QToolButton* removeHandle_ = nullptr;
    QToolButton* editHandle_ = nullptr;
    QToolButton* rotateHandle_ = nullptr;
    std::optional<quint64> selected_;
    Drag drag_ = Drag::none;
    QList<PaintLayer> dragStart_;
    QPointF pressPoint_;
    QPointF pivot_;
    bool dragged_ = false;
};

}  // namespace velora
